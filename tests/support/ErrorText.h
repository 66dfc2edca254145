#pragma once

#include <exception>
#include <string>

namespace Mossgrid::Test {

// What `fn` throws, as its text, so that a table of cases can compare
// messages; "no error" when it returns. An exception that is not an `Error`
// is marked as of another class.
template <typename Error = std::exception, typename Fn> std::string errorText(Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        if (dynamic_cast<const Error*>(&e) != nullptr) {
            return e.what();
        }
        return std::string("error of another class: ") + e.what();
    }
    return "no error";
}

} // namespace Mossgrid::Test
