#pragma once

// Names a row of a parameterised table by its `what` text, so that one row
// can be run alone with --gtest_filter.

#include <cctype>
#include <string>

struct RowName
{
    template <class Info> std::string operator()(const Info &info) const
    {
        std::string name;
        for (const char *p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    }
};
