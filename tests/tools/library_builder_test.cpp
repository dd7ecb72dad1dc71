#include "tools/library_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tools {
namespace {

struct LayoutCase {
  const char* name;
  std::vector<int64_t> sizes;
  std::vector<int64_t> capacities;
  std::vector<Placement> expected;
  std::vector<int64_t> data_sizes;
  int64_t padding = 0;
};

class LayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, PlacesFiles) {
  Layout layout;
  ASSERT_TRUE(LayOutFiles(GetParam().sizes, GetParam().capacities, layout));
  EXPECT_EQ(layout.files, GetParam().expected);
  EXPECT_EQ(layout.data_sizes, GetParam().data_sizes);
  EXPECT_EQ(layout.padding, GetParam().padding);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutTest,
    testing::Values(
        LayoutCase{"one_archive", {10, 20}, {100}, {{0, 0}, {0, 10}}, {30}},
        // A file that does not fit the rest of an archive goes on at the
        // start of the next one, the only way the installer follows it.
        LayoutCase{"split", {60, 60}, {100, 100}, {{0, 0}, {0, 60}}, {100, 20}},
        LayoutCase{
            "split_over_three", {10, 250}, {100, 100, 100}, {{0, 0}, {0, 10}}, {100, 100, 60}},
        // An archive filled exactly: the next file starts the next archive.
        LayoutCase{"exact_fill", {100, 5}, {100, 100}, {{0, 0}, {1, 0}}, {100, 5}},
        // An empty file takes the place of the next byte written...
        LayoutCase{"empty_before_data", {0, 7}, {100}, {{0, 0}, {0, 0}}, {7}},
        LayoutCase{"empty_after_full_archive",
                   {100, 0, 5},
                   {100, 100},
                   {{0, 0}, {1, 0}, {1, 0}},
                   {100, 5}},
        // ... or, at the end, the last byte, so its offset is never the end.
        LayoutCase{"empty_at_the_end", {8, 0}, {100}, {{0, 0}, {0, 7}}, {8}},
        LayoutCase{"only_empty_files", {0, 0}, {100}, {{0, 0}, {0, 0}}, {1}, 1},
        LayoutCase{"unused_archives_dropped", {5}, {100, 100, 100}, {{0, 0}}, {5}},
        // An archive with no room at all is passed over but kept.
        LayoutCase{"no_room_in_middle", {150}, {100, 0, 100}, {{0, 0}}, {100, 0, 50}}),
    [](const testing::TestParamInfo<LayoutCase>& param_info) { return param_info.param.name; });

TEST(LayoutFailureTest, ReportsTheBytesThatDoNotFit) {
  Layout layout;
  EXPECT_FALSE(LayOutFiles({60, 60, 30}, {100}, layout));
  EXPECT_EQ(layout.shortfall, 50);
  EXPECT_FALSE(LayOutFiles({100, 30}, {100}, layout));
  EXPECT_EQ(layout.shortfall, 30);
  EXPECT_FALSE(LayOutFiles({0}, {0}, layout));
}

TEST(LibraryBuilderTest, ClusterRounding) {
  EXPECT_EQ(ClusterRounded(0, 1024), 0u);
  EXPECT_EQ(ClusterRounded(1, 1024), 1024u);
  EXPECT_EQ(ClusterRounded(1024, 1024), 1024u);
  EXPECT_EQ(ClusterRounded(1025, 1024), 2048u);
  EXPECT_EQ(ClusterRounded(7, 1), 7u);
}

TEST(LibraryBuilderTest, DiskIdHoldsProductVersionAndDiskName) {
  Manifest manifest;
  manifest.product_name = "Star Pilot";
  manifest.version = "1.0";
  ManifestMedium medium;
  medium.name = "Disk 2";
  EXPECT_EQ(DiskIdText(manifest, medium), "Star Pilot\r\n1.0\r\nDisk 2\r\n");
}

}  // namespace

void PrintTo(const Placement& p, std::ostream* os) {
  *os << "{" << p.archive << "," << p.offset << "}";
}

}  // namespace tools
