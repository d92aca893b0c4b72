// The yardstick for the extent reader: simdjson's On-Demand API over the
// whole file, summing every number and reading every string, with nothing
// else to do. Prints the count of numbers and their sum.
//   bench_simdjson_sum FILE
#include <simdjson.h>

#include <cstdio>
#include <string_view>

namespace {

// One tally is passed by reference through the whole recursion. After an error it holds a partial
// sum, which main doesn't print.
struct Sum {
    double total = 0;
    long long numbers = 0;
};

// Walks a value depth first, finishing each child before the loop steps to its sibling, as
// On-Demand parses forward through the text. The first error is handed up through every level. [1,
// {"a": 2.5}, "x"] ends with 2 numbers and the sum 3.5.
simdjson::error_code Add(simdjson::ondemand::value value, Sum& sum) {
    simdjson::ondemand::json_type type;
    if (auto error = value.type().get(type)) return error;
    switch (type) {
        case simdjson::ondemand::json_type::object: {
            simdjson::ondemand::object object;
            if (auto error = value.get_object().get(object)) return error;
            for (auto field : object) {
                simdjson::ondemand::value member;
                // The iterator yields results, so an error met while stepping to this field
                // surfaces here too.
                if (auto error = field.value().get(member)) return error;
                if (auto error = Add(member, sum)) return error;
            }
            return simdjson::SUCCESS;
        }
        case simdjson::ondemand::json_type::array: {
            simdjson::ondemand::array array;
            if (auto error = value.get_array().get(array)) return error;
            for (auto element : array) {
                simdjson::ondemand::value member;
                if (auto error = element.get(member)) return error;
                if (auto error = Add(member, sum)) return error;
            }
            return simdjson::SUCCESS;
        }
        case simdjson::ondemand::json_type::number: {
            double number = 0;
            // Integers are read as doubles as well, so those beyond 2^53 may be rounded.
            if (auto error = value.get_double().get(number)) return error;
            sum.total += number;
            ++sum.numbers;
            return simdjson::SUCCESS;
        }
        case simdjson::ondemand::json_type::string: {
            std::string_view text;
            // The view is dropped: getting it makes the parser unescape the string, which is the
            // work to be timed.
            return value.get_string().get(text);
        }
        case simdjson::ondemand::json_type::boolean: {
            bool flag = false;
            return value.get_bool().get(flag);
        }
        case simdjson::ondemand::json_type::null:
            return simdjson::SUCCESS;
    }
    return simdjson::INCORRECT_TYPE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_simdjson_sum FILE\n");
        return 2;
    }
    // The document reads from this text and from the parser's buffers, so both must outlive it.
    simdjson::padded_string text;
    simdjson::error_code error = simdjson::padded_string::load(argv[1]).get(text);
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document document;
    simdjson::ondemand::value root;
    Sum sum;
    if (!error) error = parser.iterate(text).get(document);
    // A file whose root is a bare number or string fails here: On-Demand gives a document as a
    // value only for an object or array.
    if (!error) error = document.get_value().get(root);
    if (!error) error = Add(root, sum);
    if (error) {
        std::fprintf(stderr, "%s\n", simdjson::error_message(error));
        return 1;
    }
    std::printf("%lld numbers, sum %.17g\n", sum.numbers, sum.total);
    return 0;
}
