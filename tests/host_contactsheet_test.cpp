// The contact sheet's labels: minutes and seconds of a time rounded as a whole (a time just short
// of a minute is the next minute, not ":60"), at the fewest decimals that tell the sheet's
// pictures apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/offscreen/ContactSheet.h"

namespace {

TEST(ContactSheet, LabelsRoundTheWholeTimeBeforeSplittingMinutes)
{
    struct {
        double dTime;
        int nDecimals;
        const char* szLabel;
    } const cases[] = {
        {0.0, 0, "0:00"},        {59.99, 0, "1:00"},       {60.0, 0, "1:00"},        {119.5, 0, "2:00"},
        {3599.99, 0, "60:00"},   {119.999999, 0, "2:00"},  {59.49, 0, "0:59"},       {59.99, 2, "0:59.99"},
        {59.996, 2, "1:00.00"},  {119.5, 1, "1:59.5"},     {119.96, 1, "2:00.0"},    {3599.99, 2, "59:59.99"},
        {-0.001, 0, "0:00"},     {7262.5, 1, "121:02.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CContactSheet::Label(c.dTime, c.nDecimals), c.szLabel) << c.dTime << " s at " << c.nDecimals;
}

TEST(ContactSheet, TakesTheFewestDecimalsThatShowEveryTime)
{
    // Times as the simulated clock makes them: sums of 1/30 s steps.
    auto steps = [](int first, int every, int count) {
        std::vector<double> times;
        for (int i = 0; i < count; ++i) {
            double t = 0.0;
            for (int k = 0; k < first + i * every; ++k) t += 1.0 / 30.0;
            times.push_back(t);
        }
        return times;
    };
    EXPECT_EQ(CContactSheet::Decimals(steps(150, 150, 12)), 0);  // every 5 s from 5 s
    EXPECT_EQ(CContactSheet::Decimals(steps(75, 75, 4)), 1);     // every 2.5 s
    EXPECT_EQ(CContactSheet::Decimals(steps(0, 1, 5)), 2);       // every frame
    EXPECT_EQ(CContactSheet::Decimals({}), 0);
}

}  // namespace
