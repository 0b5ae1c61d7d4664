// The detector's own table of its nine families.
#include <gtest/gtest.h>
#include <whichmodel/detector_families.h>

namespace {

TEST(FamilyCatalogue, OneRowPerFamilyInTheOrderOfTheirNumbers) {
    int expected = 1;
    for (const whichmodel::DetectorFamily& row : whichmodel::detectorFamilies()) {
        EXPECT_EQ(static_cast<int>(row.architecture), expected++);
        EXPECT_EQ(whichmodel::findDetectorFamily(row.architecture), &row);
        // The VAE comes first where there is one, then the other companions by role.
        for (std::size_t i = 1; i < row.companions.size(); ++i) {
            EXPECT_NE(row.companions[i].role, "vae") << row.displayName;
            if (i > 1 || row.companions[0].role != "vae") {
                EXPECT_LT(row.companions[i - 1].role, row.companions[i].role) << row.displayName;
            }
        }
    }
    EXPECT_EQ(expected, 10);
    for (int value : {0, -1, 10}) {
        EXPECT_EQ(whichmodel::findDetectorFamily(static_cast<ModelArchitecture>(value)), nullptr);
    }
}

}  // namespace
