/*
 * Keeps what one piece of work has learnt of its sources, in plain lists searched from the front,
 * so that later steps can look an answer up before asking again. The constructor makes an object
 * the thread's current one and the destructor puts the one before it back, so nested objects must
 * end in the reverse order of their making, on the thread that made them. A lookup searches the
 * object's own lists, not the outer one's.
 */
#include "import/catalog/sources_opened_once.h"

#include <algorithm>

namespace tarvik::catalog {
namespace {

thread_local SourcesOpenedOnce* innermost = nullptr;

}  // namespace

SourcesOpenedOnce::SourcesOpenedOnce() : outer_(innermost) { innermost = this; }

SourcesOpenedOnce::~SourcesOpenedOnce() { innermost = outer_; }

SourcesOpenedOnce* SourcesOpenedOnce::current() { return innermost; }

bool SourcesOpenedOnce::passed(const QString& source, Companions companions) const {
    // Companions checked cover a check that opens none.
    return std::any_of(passed_.begin(), passed_.end(), [&](const Check& check) {
        return check.source == source &&
               (check.companions == companions || check.companions == Companions::Checked);
    });
}

void SourcesOpenedOnce::pass(const QString& source, Companions companions) {
    // A source passed with NotOpened is added again for Checked, which asks for more; after
    // Checked, neither adds anything.
    if (!passed(source, companions)) passed_.push_back({source, companions});
}

std::optional<bool> SourcesOpenedOnce::recognized(const QString& source) const {
    for (const Recognition& recognition : recognized_) {
        if (recognition.source == source) return recognition.recognized;
    }
    // Nobody has asked yet, unlike a kept false.
    return std::nullopt;
}

void SourcesOpenedOnce::recognize(const QString& source, bool recognized) {
    recognized_.push_back({source, recognized});
}

std::shared_ptr<GDALDataset> SourcesOpenedOnce::dataset(const QString& source,
                                                        unsigned int kinds) const {
    for (const Opened& opened : opened_) {
        // All the kinds asked for must be there: vector and raster together serve a request for
        // vector, not the reverse.
        if (opened.source == source && (opened.kinds & kinds) == kinds) return opened.dataset;
    }
    return nullptr;
}

const OGRSpatialReference* SourcesOpenedOnce::reference(const OGRLayer* layer) const {
    for (const LayerReference& kept : references_) {
        // Matched by address alone, so the layer must stay open while its entry is in use.
        if (kept.layer == layer) return kept.reference.get();
    }
    return nullptr;
}

const OGRSpatialReference* SourcesOpenedOnce::keep(const OGRLayer* layer,
                                                   std::unique_ptr<OGRSpatialReference> reference) {
    references_.push_back({layer, std::move(reference)});
    // Points to the reference on the heap, not into the list, so it stays valid when the list
    // grows.
    return references_.back().reference.get();
}

void SourcesOpenedOnce::keep(const QString& source, unsigned int kinds,
                             std::shared_ptr<GDALDataset> dataset) {
    opened_.push_back({source, kinds, std::move(dataset)});
}

}  // namespace tarvik::catalog
