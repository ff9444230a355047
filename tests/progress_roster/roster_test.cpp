/*
 * Checks the fixed list of opponent names for its size, the form of its entries, the position of
 * known names and its lifetime. Position matters as much as content, because the opponent is kept
 * as an index that wraps at 192; moving an entry would give a saved index another name. The list
 * is read through one accessor that returns a reference, and the last test makes sure that
 * repeated calls hand out the same storage.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "progress/OpponentDB.hpp"

using pitchline::OpponentDB;

namespace {

// Plain range comparisons keep the answer independent of the locale, and a byte outside ASCII
// matches neither the ranges nor the set below.
bool AllowedChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view(" !'-._?").find(c) != std::string_view::npos;
}

TEST(OpponentRoster, HoldsDistinctWellFormedNames) {
    const auto& names = OpponentDB::Nicknames();
    ASSERT_EQ(names.size(), static_cast<size_t>(OpponentDB::kCount));
    // The size check above compares the list with its own constant, so both could change together
    // unnoticed; the literal pins the number itself.
    ASSERT_EQ(OpponentDB::kCount, 192);

    std::set<std::string> seen;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        SCOPED_TRACE("index " + std::to_string(i) + ": \"" + name + "\"");
        EXPECT_GE(name.size(), 2u);
        // Sizes count bytes, which equal characters here because the loop below admits ASCII only.
        EXPECT_LE(name.size(), 11u);
        for (char c : name)
            EXPECT_TRUE(AllowedChar(c)) << "character code " << int(c);
        // The set compares exact bytes, so names differing only in case count as distinct.
        EXPECT_TRUE(seen.insert(name).second) << "appears twice";
    }
}

TEST(OpponentRoster, KnownOpponentsKeepTheirPlaces) {
    // Case, spaces and punctuation are part of a name.
    const std::pair<int, const char*> kFixed[] = {
        {0, "MATR!X"},      {1, "Bad Man"},      {2, "SweetLady"},    {7, "Phoenix"},
        {8, "Crazyboy"},    {12, "Mr. Shadow"},  {16, "Maestro"},     {18, "alpha"},
        {19, "sensei"},     {21, "NoMercy"},     {23, "zazaza"},      {29, "never"},
        {32, "Captain"},    {33, "Mercury"},     {36, "SkyPrince"},   {37, "wolf"},
        {43, "VioWomen"},   {44, "little one"},  {46, "CatchMe"},     {48, "i love you"},
        {49, "lemonFace"},  {51, "nice"},        {56, "Big FOOT"},    {57, "cik cik"},
        {59, "Love"},       {72, "dodgeMaster"}, {74, "Rookie"},      {77, "l4br4d0r"},
        {78, "4Justice"},   {81, "AmIMad?"},     {83, "UnInvited"},   {84, "warrior"},
        {85, "Canary"},     {86, "Ghostpasha"},  {87, "Elysion"},     {91, "Falcon"},
        {92, "YouLoST"},    {94, "whoami"},      {97, "rider"},       {98, "Peace"},
        {99, "point"},      {100, "witch"},      {101, "money"},      {102, "desertJ"},
        {103, "Balloon"},   {104, "stoneLady"},  {105, "strawberry"}, {106, "snow"},
        {108, "of Course"}, {109, "top player"}, {110, "night"},      {112, "passion"},
        {117, "lemon"},     {118, "faun"},       {120, "Aspect"},     {121, "Kraken"},
        {130, "Bruise"},    {132, "Cannon"},     {133, "Ranger"},     {136, "Cobra"},
        {137, "Rap"},       {140, "Roadkill"},   {141, "Ronin"},      {142, "Sasquatch"},
        {146, "Slasher"},   {147, "Fisheye"},    {149, "Surge"},      {150, "Gargoyle"},
        {151, "Sythe"},     {156, "Gunner"},     {157, "Trooper"},    {158, "Hash"},
        {160, "Hashtag"},   {161, "Vein"},       {163, "Void"},       {164, "Ironclad"},
        {166, "Striker"},   {167, "Wraith"},     {169, "Steel"},      {172, "Titanium"},
        {173, "Hurricane"}, {175, "Tempest"},    {176, "Pursuit"},    {180, "Tiramisu"},
        {187, "balsa"},     {188, "darkling"},   {191, "w_art"},
    };
    const auto& names = OpponentDB::Nicknames();
    // Stops the test before the lookups below, whose highest index, 191, is the last valid one.
    ASSERT_EQ(names.size(), static_cast<size_t>(OpponentDB::kCount));
    for (const auto& [index, name] : kFixed)
        EXPECT_EQ(names[index], name) << "index " << index;
}

TEST(OpponentRoster, IsBuiltOnceAndShared) {
    const auto& first = OpponentDB::Nicknames();
    const std::string* firstData = first.data();
    const auto& second = OpponentDB::Nicknames();
    EXPECT_EQ(&first, &second);
    // Equal addresses of the vector alone would not reveal a list refilled in place; an unchanged
    // buffer shows that pointers to the names survive a later call.
    EXPECT_EQ(second.data(), firstData);
    EXPECT_EQ(second.size(), static_cast<size_t>(OpponentDB::kCount));
}

}  // namespace
