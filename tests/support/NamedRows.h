// Tables of cases as named GoogleTest rows: each row of a TEST_P table is its own test, named
// after the row's `what`, so a failure names the case and a single row can be run with
// --gtest_filter.
//
//   INSTANTIATE_TEST_SUITE_P(Cases, MyTable, ::testing::ValuesIn(kRows), RowName<MyRow>);
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace olvane_test {

// A test name from a row's description: letters and digits kept, a minus sign before a number
// spelt out, every other run of characters one underscore ("port -2, zero width" ->
// "port_minus2_zero_width"). GoogleTest refuses two rows of one table with the same name, so a
// copied row is caught as well.
inline std::string TestNameFrom(std::string_view what) {
    std::string name;
    bool gap = false;
    for (size_t i = 0; i < what.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(what[i]);
        const bool bMinus = c == '-' && i + 1 < what.size() &&
                            std::isdigit(static_cast<unsigned char>(what[i + 1])) &&
                            (i == 0 || !std::isalnum(static_cast<unsigned char>(what[i - 1])));
        if (bMinus) {
            if (!name.empty()) name += '_';
            name += "minus";
            gap = false;
        } else if (std::isalnum(c)) {
            if (gap && !name.empty()) name += '_';
            name += static_cast<char>(c);
            gap = false;
        } else {
            gap = true;
        }
    }
    return name.empty() ? std::string("unnamed") : name;
}

}  // namespace olvane_test

// The name generator for a table whose rows have a `what` member.
template <class Row>
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
    return olvane_test::TestNameFrom(info.param.what);
}
