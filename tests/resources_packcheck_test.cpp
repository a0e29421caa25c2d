// resources_packcheck_test.cpp - the required entries of a pack: what passes (the default pack,
// and packs without any optional entry), what fails and how the failure is named, and the one
// line the user is shown.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "quality_fixtures.h"
#include "saver/resources/PackCheck.h"

namespace {

// Matches the whole name exactly and drops every entry that bears it. A name that is not in the
// list changes nothing and raises no error.
void Remove(std::vector<SPackEntry>* e, const char* name) {
    // remove_if moves the kept entries forward in their old order and returns the new end; erase
    // then cuts off the leftover tail.
    e->erase(std::remove_if(e->begin(), e->end(), [&](const SPackEntry& x) { return x.name == name; }), e->end());
}

// The list of checked names backs up the plain pass: a check that looked at too little would also
// return true, so the test asks which names were visited and which were not.
TEST(PackCheck, TheDefaultPackHasEverythingTheSceneNeeds) {
    ASSERT_TRUE(CPackReader::Init((std::string(HALCYRA_BINARY_DIR) + "/media.dat").c_str()));
    SPackProblem problem;
    std::vector<std::string> checked;
    EXPECT_TRUE(PackCheckRequired(&problem, &checked)) << problem.sEntry << ": " << problem.sCause;
    for (const char* name : {"Planet.mdl", "Layers.txt", "Venus2n.jpg", "Border.png", "Clouds.png", "Glow.jpg"})
        EXPECT_NE(std::find(checked.begin(), checked.end(), name), checked.end()) << name;
    for (const char* name : {"music.ogg", "Texts.txt", "Photo01.jpg", "Satellite01.mdl", "Sun.png", "f1.jpg"})
        EXPECT_EQ(std::find(checked.begin(), checked.end(), name), checked.end()) << name << " is optional";
    CPackReader::Done();
}

struct SCheckCase {
    const char* name;
    // Null leaves the entries intact. The rows use lambdas without captures, which convert to this
    // plain function pointer.
    void (*damage)(std::vector<SPackEntry>* entries);
    const char* password;  // null: the right one
    const char* entry;     // null: the pack passes
    // Compared with the whole reported text, and only when entry is set; passing rows leave it
    // null.
    const char* cause;
};

// Each row damages its own fresh copy of the intact entries, so no row depends on the one before
// it.
const SCheckCase CASES[] = {
    {"no optional entry at all",
     [](std::vector<SPackEntry>* e) {
         for (const char* n : {"music.ogg", "Texts.txt", "Photo01.jpg", "Satellite01.mdl", "Sun.png", "f1.jpg", "err.png"})
             Remove(e, n);
     },
     nullptr, nullptr, nullptr},
    {"a fixed texture missing", [](std::vector<SPackEntry>* e) { Remove(e, "Stars.jpg"); }, nullptr, "Stars.jpg",
     "missing"},
    {"a fixed texture under its dds name",
     [](std::vector<SPackEntry>* e) { FindEntry(e, "Stars.jpg")->name = "Stars.dds"; }, nullptr, nullptr, nullptr},
    {"a fixed texture that is no image",
     [](std::vector<SPackEntry>* e) { FindEntry(e, "Border.png")->bytes = "hello"; }, nullptr, "Border.png",
     "not an image the saver can read"},
    {"the planet mesh missing", [](std::vector<SPackEntry>* e) { Remove(e, "Planet.mdl"); }, nullptr, "Planet.mdl",
     "missing"},
    {"the planet mesh of garbage", [](std::vector<SPackEntry>* e) { FindEntry(e, "Planet.mdl")->bytes = "MS3D"; },
     nullptr, "Planet.mdl", "not a MilkShape 3D model with triangles"},
    {"a material texture missing",
     [](std::vector<SPackEntry>* e) { FindEntry(e, "Planet.mdl")->bytes = TinyMesh(40.15f, "Nowhere.jpg"); }, nullptr,
     "Nowhere.jpg", "missing (named by Planet.mdl)"},
    {"the layer file missing", [](std::vector<SPackEntry>* e) { Remove(e, "Layers.txt"); }, nullptr, "Layers.txt",
     "missing"},
    {"a layer texture missing",
     [](std::vector<SPackEntry>* e) { FindEntry(e, "Layers.txt")->bytes = "Circle *\nSphere Texture(Absent.png) *\n"; },
     nullptr, "Absent.png", "missing (named by Layers.txt)"},
    {"a texture outside any layer, or in a comment, is not asked for",
     [](std::vector<SPackEntry>* e) {
         // Absent.png is not in the pack, so asking for it from either place would fail this row
         // just as the row above fails. The only real layer here, Circle, names no texture.
         FindEntry(e, "Layers.txt")->bytes = "Texture(Absent.png)\n# Sphere Texture(Absent.png) *\nCircle *\n";
     },
     nullptr, nullptr, nullptr},
    {"wrong password", nullptr, "not-the-password", "Planet.mdl", "wrong password"},
};

TEST(PackCheck, RequiredEntriesAndHowTheirFailureIsNamed) {
    const std::vector<SPackEntry> intact = BuiltPackEntries(true);
    ASSERT_FALSE(intact.empty());
    const std::string password = CPackReader::GetPassword();
    for (const SCheckCase& c : CASES) {
        SCOPED_TRACE(c.name);
        const std::string path = FixturePath("check.dat");
        ASSERT_TRUE(WriteDamagedPack(path, intact, c.damage, password.c_str()));
        if (c.password) CPackReader::SetPassword(c.password);
        ASSERT_TRUE(CPackReader::Init(path.c_str()));
        SPackProblem problem;
        const bool ok = PackCheckRequired(&problem);
        EXPECT_EQ(ok, c.entry == nullptr) << problem.sEntry << ": " << problem.sCause;
        if (c.entry) {
            EXPECT_EQ(problem.sEntry, c.entry);
            EXPECT_EQ(problem.sCause, c.cause);
        }
        CPackReader::SetPassword(password.c_str());
        CPackReader::Done();
    }
}

TEST(PackCheck, APackThatDoesNotOpenIsNamedByItsCause) {
    const std::string dir = FixturePath("a-folder.dat");
    ASSERT_TRUE(WriteFile(FixturePath("empty.dat"), ""));
    // The result is ignored: if the folder already exists, mkdir fails but the path is still a
    // directory, which is all the case needs.
    mkdir(dir.c_str(), 0700);
    const struct {
        // Held as a string, so the text behind c_str() lives as long as the table.
        std::string path;
        const char* cause;
    } cases[] = {
        {FixturePath("nothing-here.dat"), "missing"},
        {FixturePath("empty.dat"), "empty, not a media pack"},
        {dir, "a directory, not a media pack"},
        {"", "no media pack given"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(CPackReader::Init(c.path.c_str()));
        // A later load keeps the reason the pack did not open.
        EXPECT_FALSE(CPackReader::LoadData("music.ogg"));
        SPackProblem problem;
        // Run although Init failed: it must pass on the reader's reason, with an empty entry name
        // because the fault concerns the whole pack, not blame the first required entry.
        EXPECT_FALSE(PackCheckRequired(&problem));
        EXPECT_EQ(problem.sEntry, "");
        EXPECT_EQ(problem.sCause, c.cause) << c.path;
    }
}

TEST(PackCheck, TheLineTheUserIsShown) {
    EXPECT_EQ(PackProblemLine("/x/media.dat", {"", "missing"}), "/x/media.dat: missing");
    EXPECT_EQ(PackProblemLine("/x/media.dat", {"Planet.mdl", "damaged (checksum mismatch)"}),
              "/x/media.dat: Planet.mdl: damaged (checksum mismatch)");
    EXPECT_EQ(PackProblemLine("/x/media.dat", {"Stars.jpg", "wrong password"}),
              "/x/media.dat: wrong password (Stars.jpg does not decrypt)");
    // Names from a damaged file hold anything: the line holds printable characters only.
    EXPECT_EQ(PackProblemLine("p", {std::string("a\x01\xffz", 4), "missing"}), "p: a??z: missing");
}

}  // namespace
