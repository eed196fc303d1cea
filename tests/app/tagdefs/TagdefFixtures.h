#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include "support/TestPaths.h"

namespace VelLox::Test {

// A tag-definition file of tests/app/data/tagdefs.
inline std::string tagdefFixture(const std::string& name)
{
    std::ifstream in(VelLox::Test::sourceDir() + "/tests/app/data/tagdefs/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A small MergeTags.xml with one merge tag.
inline const char* const s_mergeTagsFile = R"(<?xml version="1.0" encoding="UTF-8"?>
<vl:metatags xmlns:vl="VELLOX:MetaTags">
  <vl:metatag tag="MERGE:/Client" displayname="Client" type="builtin:string" parentgroups=""/>
</vl:metatags>
)";

} // namespace VelLox::Test
