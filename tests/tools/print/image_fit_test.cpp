// Where an image that is not its area's size lands, for each way of
// fitting it.
#include "tools/zephra/image_fit.h"

#include <gtest/gtest.h>
#include <string>

namespace zephra::tools {
namespace {

std::string Show(const RECTL& r) {
    return "{" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + "}";
}

TEST(ImageFit, PlacesTheImageByItsFit) {
    const RECTL card = {0, 0, 1016, 642};
    struct Row {
        const char* Name;
        LONG Width, Height;
        RECTL Area;
        Fit HowToFit;
        RECTL Dest, Source;
    };
    const Row rows[] = {
        // Half the card's size, same proportions: every fit fills the card.
        {"half.fit", 508, 321, card, Fit::Fit, card, {0, 0, 508, 321}},
        {"half.fill", 508, 321, card, Fit::Fill, card, {0, 0, 508, 321}},
        {"half.cover", 508, 321, card, Fit::Cover, card, {0, 0, 508, 321}},
        // A square: fit leaves bands left and right, cover cuts top and
        // bottom, fill stretches.
        {"square.fit", 100, 100, card, Fit::Fit, {187, 0, 829, 642}, {0, 0, 100, 100}},
        {"square.fill", 100, 100, card, Fit::Fill, card, {0, 0, 100, 100}},
        {"square.cover", 100, 100, card, Fit::Cover, card, {0, 18, 100, 81}},
        // A tall strip into an offset area.
        {"tall.fit",
         50,
         200,
         {100, 100, 300, 200},
         Fit::Fit,
         {187, 100, 212, 200},
         {0, 0, 50, 200}},
        {"tall.cover",
         50,
         200,
         {100, 100, 300, 200},
         Fit::Cover,
         {100, 100, 300, 200},
         {0, 87, 50, 112}},
        // An image larger than the card is scaled down the same way.
        {"large.fit", 2032, 2032, card, Fit::Fit, {187, 0, 829, 642}, {0, 0, 2032, 2032}},
    };
    for (const Row& row : rows) {
        RECTL dest{-1, -1, -1, -1};
        RECTL source{-1, -1, -1, -1};
        PlaceImage(row.Width, row.Height, row.Area, row.HowToFit, &dest, &source);
        EXPECT_EQ(Show(dest), Show(row.Dest)) << row.Name << ": dest";
        EXPECT_EQ(Show(source), Show(row.Source)) << row.Name << ": source";
    }
}

} // namespace
} // namespace zephra::tools
