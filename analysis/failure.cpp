#include "failure.h"

#include <utility>

namespace tarvik {

Failure::Failure(std::int32_t number, QString source, QString description)
    : number_(number),
      source_(std::move(source)),
      description_(std::move(description)),
      what_(description_.toStdString()) {}

void raiseExceptionOnDataset() {
    throw Failure(failure_number::kExceptionOnDataset, QStringLiteral("ImportEnvelope"),
                  QStringLiteral("Exception on dataset"));
}

}  // namespace tarvik
