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

// A test name from a row's description: letters and digits kept, every other run of characters
// one underscore ("zero real width" -> "zero_real_width"). GoogleTest refuses two rows of one
// table with the same name, so a copied row is caught as well.
inline std::string TestNameFrom(std::string_view what) {
    std::string name;
    bool gap = false;
    for (unsigned char c : what) {
        if (std::isalnum(c)) {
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
