// scene_truesky_test.cpp - the true sky and a user's own maps: the planet's orientation and the
// Moon's place from the almanac; stills of the program itself at a --date, with day maps painted
// by where the sun is up (worked out here from the reference subsolar points) or by hemisphere;
// maps that cannot be used leave the world's own picture, after one line.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "host/offscreen/OffscreenContext.h"
#include "host/offscreen/PngWriter.h"
#include "saver/core/GL.h"
#include "saver/resources/ImageDecode.h"
#include "saver/resources/UserMaps.h"
#include "saver/core/AppConfig.h"
#include "saver/math/Almanac.h"
#include "saver/scene/TrueSky.h"
#include "resources_fixtures.h"

namespace {

const double PI = 3.14159265358979323846;
const double RAD = PI / 180.0;
const D3DXVECTOR3 SUN(-700.0f, 200.0f, 0.0f);

D3DXVECTOR3 Unit(D3DXVECTOR3 v) {
    D3DXVec3Normalize(&v, &v);
    return v;
}
double Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return (double)a.x * b.x + (double)a.y * b.y + (double)a.z * b.z; }
double AngleDeg(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return std::acos(std::fmax(-1.0, std::fmin(1.0, Dot(Unit(a), Unit(b))))) / RAD;
}
D3DXVECTOR3 Apply(const D3DXMATRIX& m, const D3DXVECTOR3& v) {
    return D3DXVECTOR3(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                       v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]);
}

// The scene's Moon orbit (as SatelliteMotion has it): (400, 10, 400) turned about Y, tilted 0.2.
D3DXVECTOR3 SceneOrbit(float fAngle) {
    D3DXMATRIX T, Ry, Rx;
    D3DXMatrixTranslation(&T, 400.0f, 10.0f, 400.0f);
    D3DXMatrixRotationY(&Ry, fAngle);
    D3DXMatrixRotationX(&Rx, 0.2f);
    const D3DXMATRIX M = T * Ry * Rx;
    return D3DXVECTOR3(M._41, M._42, M._43);
}

D3DXVECTOR3 SceneAxis() {
    D3DXMATRIX Rx;
    D3DXMatrixRotationX(&Rx, 0.2f);
    return D3DXVECTOR3(Rx.m[1][0], Rx.m[1][1], Rx.m[1][2]);
}

double Utc(const char* sz) {
    double t = 0.0;
    EXPECT_TRUE(AlmanacParseUtc(sz, &t)) << sz;
    return t;
}

}  // namespace

TEST(TrueSky, PlanetFacesTheSunAtTheSubsolarPointWithItsAxisLeaning) {
    for (const char* sz : {"2027-03-20T20:24:32Z", "2027-06-21T06:00:00Z", "2027-12-22T02:41:53Z", "2026-11-11T03:17:45Z"}) {
        SCOPED_TRACE(sz);
        const SAlmanac a = AlmanacAt(Utc(sz));
        const D3DXMATRIX m = TrueSkyPlanetMatrix(a, SUN, SceneAxis());
        // A rotation: orthonormal rows, right-handed as the object's axes are.
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                EXPECT_NEAR(Dot(D3DXVECTOR3(m.m[i][0], m.m[i][1], m.m[i][2]), D3DXVECTOR3(m.m[j][0], m.m[j][1], m.m[j][2])),
                            i == j ? 1.0 : 0.0, 1e-5);
        D3DXVECTOR3 c;
        const D3DXVECTOR3 r0(m.m[0][0], m.m[0][1], m.m[0][2]), r1(m.m[1][0], m.m[1][1], m.m[1][2]);
        D3DXVec3Cross(&c, &r0, &r1);
        EXPECT_NEAR(Dot(c, D3DXVECTOR3(m.m[2][0], m.m[2][1], m.m[2][2])), 1.0, 1e-5);
        EXPECT_EQ(m.m[3][3], 1.0f);
        // The subsolar point faces the sun; the pole is at 90 - declination from it, in the plane
        // of the sun and the scene's axis, on the axis's side.
        const D3DXVECTOR3 vSub = Apply(m, TrueSkySurfaceDirection(a.dSubsolarLatitude, a.dSubsolarLongitude));
        EXPECT_LT(AngleDeg(vSub, SUN), 0.01);
        const D3DXVECTOR3 vPole = Apply(m, D3DXVECTOR3(0, 1, 0));
        EXPECT_NEAR(AngleDeg(vPole, SUN), 90.0 - a.dSubsolarLatitude, 0.01);
        D3DXVECTOR3 n;
        const D3DXVECTOR3 s = Unit(SUN), ax = SceneAxis();
        D3DXVec3Cross(&n, &s, &ax);
        EXPECT_NEAR(Dot(vPole, Unit(n)), 0.0, 1e-5);
        // (the least lean from the scene's axis: their angles to the sun differ by just that)
        EXPECT_NEAR(AngleDeg(vPole, ax), std::fabs(AngleDeg(ax, SUN) - AngleDeg(vPole, SUN)), 0.01);
        // Greenwich at noon faces the sun; six hours on, the planet has turned east by about 90.
        const D3DXMATRIX later = TrueSkyPlanetMatrix(AlmanacAt(Utc(sz) + 6 * 3600.0), SUN, SceneAxis());
        const D3DXVECTOR3 g0 = Apply(m, D3DXVECTOR3(0, 0, 1)), g1 = Apply(later, D3DXVECTOR3(0, 0, 1));
        D3DXVECTOR3 turn;
        D3DXVec3Cross(&turn, &g0, &g1);
        EXPECT_NEAR(AngleDeg(g0, g1), 90.0, 8.0);
        // Eastwards: in this left-handed world, the same way as the scene's own turn RotY(-t).
        EXPECT_LT(Dot(turn, vPole), 0.0);
    }
}

TEST(TrueSky, MoonSitsAtItsElongationOnTheSideItsPhaseSays) {
    const D3DXVECTOR3 s = Unit(SUN);
    // The orbit's tilt keeps the Moon at least this far from the sun's line.
    double dNear = 180.0, dFar = 0.0;
    for (int k = 0; k < 3600; k++) {
        const double e = AngleDeg(SceneOrbit((float)(k * 2 * PI / 3600)), s);
        dNear = std::fmin(dNear, e);
        dFar = std::fmax(dFar, e);
    }
    for (double dElong = 0.0; dElong < 360.0; dElong += 7.5) {
        SCOPED_TRACE(dElong);
        SAlmanac a{};
        a.dMoonElongation = dElong;
        a.dMoonSeparation = dElong <= 180.0 ? dElong : 360.0 - dElong;
        const float t = TrueSkyMoonOrbitAngle(a, SUN, SceneOrbit);
        const double got = AngleDeg(SceneOrbit(t), s);
        EXPECT_NEAR(got, std::fmin(std::fmax(a.dMoonSeparation, dNear), dFar), 0.05);
        // The scene's Moon moves as the angle decreases: waxing, that carries it from the sun.
        const double ahead = AngleDeg(SceneOrbit(t - 0.01f), s);
        if (a.dMoonSeparation > dNear + 1.0 && a.dMoonSeparation < dFar - 1.0) {
            if (dElong < 180.0)
                EXPECT_GT(ahead, got);
            else
                EXPECT_LT(ahead, got);
        }
    }
    EXPECT_NEAR(dNear, 14.6, 0.1);
}

TEST(TrueSky, OffUnlessAskedAndForTheEarthOrAUserMap) {
    SAppConfig* cfg = SAppConfig::GetInstance();
    const SAppConfig was = *cfg;
    D3DXMATRIX m;
    struct {
        bool bTrueSky;
        const char* szWorld;
        const char* szDayMap;
        bool bActive;
    } const cases[] = {
        {false, "earth", "", false}, {true, "earth", "", true}, {true, "halcyra", "", false},
        {true, "halcyra", "/maps/mars.png", true}, {false, "halcyra", "/maps/mars.png", false},
    };
    for (const auto& c : cases) {
        cfg->m_bTrueSky = c.bTrueSky;
        cfg->m_sWorld = c.szWorld;
        cfg->m_sDayMap = c.szDayMap;
        EXPECT_EQ(TrueSkyActive(), c.bActive) << c.szWorld << " " << c.szDayMap;
        EXPECT_EQ(TrueSkyPlanet(10.0f, SUN, SceneAxis(), &m), c.bActive);
    }
    *cfg = was;
    // The clock runs with the scene from the moment set, or from the present.
    TrueSkySetClock(1000.0);
    EXPECT_DOUBLE_EQ(TrueSkyClock(25.0f), 1025.0);
    TrueSkyClearClock();
    const double now = (double)time(nullptr);
    EXPECT_NEAR(TrueSkyClock(30.0f), now, 2.0);
    EXPECT_NEAR(TrueSkyClock(90.0f), now + 60.0, 2.0);
    EXPECT_NEAR(TrueSkyClock(0.0f), now, 2.0);  // a new scene: the present again
    TrueSkySetClock(1000.0);
    EXPECT_DOUBLE_EQ(TrueSkyClock(90.0f), 1090.0);
    EXPECT_DOUBLE_EQ(TrueSkyClock(0.0f), 1000.0);  // a given clock stays
    TrueSkyClearClock();
}

namespace {

// Runs the program offscreen for one still; its stderr in *pErr, the picture in *pImage.
class TrueSkyFiles : public ::testing::Test {
protected:
    std::string m_sDir;
    void SetUp() override {
        m_sDir = MakeTempDir("truesky");
        ASSERT_FALSE(m_sDir.empty());
    }
    void TearDown() override { std::system(("rm -rf " + m_sDir).c_str()); }

    // A map W x H whose texel at (latitude, longitude) of its centre has colour(lat, lon).
    std::string Map(const char* szName, int w, int h, const std::function<uint32_t(double, double)>& colour) {
        std::vector<unsigned char> px((size_t)w * h * 4);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const uint32_t c = colour(90.0 - (y + 0.5) * 180.0 / h, (x + 0.5) * 360.0 / w - 180.0);
                unsigned char* p = &px[((size_t)y * w + x) * 4];
                p[0] = (unsigned char)(c >> 16);
                p[1] = (unsigned char)(c >> 8);
                p[2] = (unsigned char)c;
                p[3] = 255;
            }
        const std::string path = m_sDir + "/" + szName;
        EXPECT_TRUE(WritePngRGBA(path.c_str(), w, h, px.data()));
        return path;
    }

    bool Still(const std::string& sArgs, const char* szName, SDecodedImage* pImage, std::string* pErr) {
        const std::string out = m_sDir + "/" + szName, err = out + ".err";
        const std::string cmd = std::string("env -u HALCYRA_PACK_PASSWORD ") + HALCYRA_BINARY_DIR +
                                "/host/linux/halcyra --offscreen --size 320x180 --time 80 -no-captions -no-photos --output " +
                                out + " " + sArgs + " 2>" + err;
        const int status = std::system(cmd.c_str());
        std::ifstream e(err);
        std::stringstream ss;
        ss << e.rdbuf();
        *pErr = ss.str();
        if (status != 0) return false;
        std::ifstream f(out + "/frame_0000.png", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        return ImageDecode((const unsigned char*)bytes.data(), (int)bytes.size(), pImage) && pImage->channels >= 3;
    }
};

// The lit pixels of a still (brighter than the night side ever gets), told apart by hue: red
// ones, green ones, and their mean columns.
struct SLit {
    int nRed = 0, nGreen = 0;
    double dRedX = 0, dGreenX = 0;
};
SLit LitPixels(const SDecodedImage& im) {
    SLit s;
    for (int y = 0; y < im.height; y++)
        for (int x = 0; x < im.width; x++) {
            const unsigned char* p = &im.pixels[((size_t)y * im.width + x) * im.channels];
            if (std::max(p[0], p[1]) < 100) continue;
            if (p[0] > p[1] + 40) {
                s.nRed++;
                s.dRedX += x;
            } else if (p[1] > p[0] + 40) {
                s.nGreen++;
                s.dGreenX += x;
            }
        }
    if (s.nRed) s.dRedX /= s.nRed;
    if (s.nGreen) s.dGreenX /= s.nGreen;
    return s;
}

const uint32_t RED = 0xDC3C3C, GREEN = 0x3CC83C;

}  // namespace

// The map is red where the sun is up at 2027-06-21 06:00 UTC (subsolar point 23.437 N 90.428 E,
// from the reference table), green where it is down: at that date the lit side is red alone; six
// hours later the planet has turned a quarter and much of the lit side is green.
TEST_F(TrueSkyFiles, LitSideIsWhereTheSunIsUpAtTheDate) {
    const double dLat = 23.437 * RAD, dLon = 90.428 * RAD;
    const std::string map = Map("sun.png", 512, 256, [&](double lat, double lon) {
        const double up = std::sin(lat * RAD) * std::sin(dLat) + std::cos(lat * RAD) * std::cos(dLat) * std::cos(lon * RAD - dLon);
        return up > 0.0 ? RED : GREEN;
    });
    SDecodedImage at, later;
    std::string err;
    ASSERT_TRUE(Still("-true-sky --date 2027-06-21T06:00:00Z --day-map " + map, "at", &at, &err)) << err;
    EXPECT_EQ(err.find("map"), std::string::npos) << err;
    ASSERT_TRUE(Still("-true-sky --date 2027-06-21T12:00:00Z --day-map " + map, "later", &later, &err)) << err;
    const SLit a = LitPixels(at), b = LitPixels(later);
    EXPECT_GT(a.nRed, 3000);
    EXPECT_EQ(a.nGreen, 0);
    EXPECT_GT(b.nGreen, b.nRed / 2);
    EXPECT_GT(b.nGreen, 1500);
}

// Red west of Greenwich, green east: at noon at Greenwich (an equinox) the lit side shows both,
// west on the left as the globe is seen from the sun's side with north up; at 18:00 the sun is
// over 90 W and the lit side is the western half alone.
TEST_F(TrueSkyFiles, HalvesShowWhereTheRotationPutsThem) {
    const std::string map = Map("halves.png", 256, 128, [](double, double lon) { return lon < 0.0 ? RED : GREEN; });
    SDecodedImage noon, evening;
    std::string err;
    ASSERT_TRUE(Still("-true-sky --date 2027-03-20T12:07:00Z --day-map " + map, "noon", &noon, &err)) << err;
    ASSERT_TRUE(Still("-true-sky --date 2027-03-20T18:07:00Z --day-map " + map, "evening", &evening, &err)) << err;
    const SLit n = LitPixels(noon), e = LitPixels(evening);
    EXPECT_GT(n.nRed, 1000);
    EXPECT_GT(n.nGreen, 1000);
    EXPECT_LT(n.dRedX + 20.0, n.dGreenX);
    EXPECT_GT(e.nRed, 3000);
    EXPECT_LT(e.nGreen, e.nRed / 50);
}

// A missing file, one that is no picture and a 1x1 map: one line each naming the file, and the
// world's own planet, the very picture of a run without the option.
TEST_F(TrueSkyFiles, MapsThatCannotBeUsedLeaveTheWorldsOwn) {
    SDecodedImage plain, got;
    std::string err;
    ASSERT_TRUE(Still("", "plain", &plain, &err)) << err;
    const std::string tiny = Map("tiny.png", 1, 1, [](double, double) { return RED; });
    const std::string junk = m_sDir + "/junk.jpg";
    std::ofstream(junk) << "not a picture";
    // A PNG whose header claims 20000 x 10000, past the driver's limit (llvmpipe's 16384 square
    // gives a map of 16384 x 8192).
    const std::string huge = m_sDir + "/huge.png";
    {
        const unsigned char header[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                        0, 0, 0x4E, 0x20, 0, 0, 0x27, 0x10, 8, 2, 0, 0, 0, 0, 0, 0, 0};
        std::ofstream(huge, std::ios::binary).write((const char*)header, sizeof header);
    }
    for (const std::string& arg : {"--day-map " + m_sDir + "/missing.png", "--night-map " + m_sDir + "/missing.png",
                                   "--day-map " + tiny, "--day-map " + junk, "--day-map " + huge}) {
        SCOPED_TRACE(arg);
        ASSERT_TRUE(Still(arg, "bad", &got, &err)) << err;
        const std::string file = arg.substr(arg.find(' ') + 1);
        EXPECT_NE(err.find(file), std::string::npos) << err;
        EXPECT_EQ(err.find(" map "), err.rfind(" map ")) << err;  // one line about it
        EXPECT_TRUE(got.pixels == plain.pixels);
        if (file == huge) EXPECT_NE(err.find("is too large (20000 x 10000, more than the "), std::string::npos) << err;
        std::system(("rm -rf " + m_sDir + "/bad").c_str());
    }
}

namespace {

// A texture's first level, as RGBA bytes.
std::vector<unsigned char> TexelsOf(unsigned int nTexture, int* pW, int* pH) {
    glBindTexture(GL_TEXTURE_2D, nTexture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, pW);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, pH);
    std::vector<unsigned char> px((size_t)*pW * *pH * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

}  // namespace

// In a context of its own: a day map without a night map gets its darkened self for the night,
// scaled to powers of two; a sea gets a glint mask and a map with no sea a black one; a night map
// alone replaces only the night; a file that cannot be used gives no texture at all.
TEST_F(TrueSkyFiles, UserMapsBecomeTheirTextures) {
    COffscreenContext context;
    ASSERT_TRUE(context.Create(8, 8));
    const std::string sea = Map("sea.png", 300, 150, [](double lat, double) { return std::fabs(lat) < 60 ? 0x0A2A80u : 0xF0F0F0u; });
    const std::string land = Map("land.png", 64, 32, [](double, double) { return 0x806040u; });

    SUserMaps m = UserMapsLoad(sea, "");
    ASSERT_NE(m.nDay, 0u);
    ASSERT_NE(m.nNight, 0u);
    ASSERT_NE(m.nSpecular, 0u);
    int w = 0, h = 0;
    std::vector<unsigned char> px = TexelsOf(m.nDay, &w, &h);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 256);
    const size_t mid = ((size_t)(h / 2) * w + w / 2) * 4;
    EXPECT_NEAR(px[mid + 2], 0x80, 2);
    px = TexelsOf(m.nNight, &w, &h);
    EXPECT_NEAR(px[mid + 2], 0x80 / 8, 1);
    EXPECT_NEAR(px[mid + 0], 0x0A / 8, 1);
    px = TexelsOf(m.nSpecular, &w, &h);
    ASSERT_EQ(w, 512);
    EXPECT_GT(px[mid], 250);                  // open sea on the equator
    EXPECT_LT(px[((size_t)4 * w + w / 2) * 4], 5);  // the polar ice
    const unsigned int aSea[3] = {m.nDay, m.nNight, m.nSpecular};
    glDeleteTextures(3, aSea);

    m = UserMapsLoad(land, sea);
    ASSERT_NE(m.nDay, 0u);
    px = TexelsOf(m.nSpecular, &w, &h);
    EXPECT_EQ(w * h, 1);
    EXPECT_EQ(px[0], 0);
    px = TexelsOf(m.nNight, &w, &h);  // the night map given, not the darkened day
    EXPECT_EQ(w, 512);
    const unsigned int aLand[3] = {m.nDay, m.nNight, m.nSpecular};
    glDeleteTextures(3, aLand);

    m = UserMapsLoad("", land);
    EXPECT_EQ(m.nDay, 0u);
    EXPECT_NE(m.nNight, 0u);
    EXPECT_EQ(m.nSpecular, 0u);
    glDeleteTextures(1, &m.nNight);

    m = UserMapsLoad(m_sDir + "/none.png", m_sDir + "/none.png");
    EXPECT_EQ(m.nDay + m.nNight + m.nSpecular, 0u);
    // A FIFO (no writer will come) and a device are refused, not waited on or read without end.
    const std::string fifo = m_sDir + "/fifo.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    m = UserMapsLoad(fifo, "/dev/zero");
    EXPECT_EQ(m.nDay + m.nNight + m.nSpecular, 0u);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}
