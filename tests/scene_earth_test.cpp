// scene_earth_test.cpp - the Earth world shows the real Earth: the planet of earth.dat, drawn by
// the planet's own passes under a known rotation, has at each place of a small table (a desert,
// a rainforest, two oceans, the ice of Antarctica) the colour its day map has there, lit as the
// planet's passes light it, and that colour is of the kind NASA's source map has there. The
// places are turned into the model's space by the mapping below, so the test also pins that
// mapping down.
//
// How the planet mesh's texture coordinates meet the Earth (Planet.mdl, as the generators build
// it): the day map's texel column s (0 to 1 from the left edge) is east longitude
// lon = 360 s - 180 degrees, and its row t (0 at the top) is latitude lat = 90 - 180 t; the mesh
// puts that texel at the model-space direction
//     (-cos(lat) sin(lon), sin(lat), cos(lat) cos(lon)),
// so Greenwich on the equator faces +z, 90 degrees east faces -x and the north pole is +y, the
// spin axis. The scene turns the model by RotationY(-0.045 t) (t in scene seconds) and then tilts
// it by RotationX(0.2), both in D3DX's row-vector convention.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/offscreen/OffscreenContext.h"
#include "saver/core/GL.h"
#include "saver/resources/ImageDecode.h"
#include "saver/resources/PackReader.h"
#include "saver/resources/Textures.h"
#include "saver/scene/Camera.h"
#include "saver/scene/SmartMesh.h"
#include "scene_fixtures.h"

namespace {

const double DEG = 3.14159265358979323846 / 180.0;

D3DXVECTOR3 ModelDirection(double latDeg, double lonDeg) {
    const double lat = latDeg * DEG, lon = lonDeg * DEG;
    return D3DXVECTOR3((float)(-std::cos(lat) * std::sin(lon)), (float)std::sin(lat), (float)(std::cos(lat) * std::cos(lon)));
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The source map's mean colour over the 9x9 texels round a place (what a minified, filtered
// texture shows there).
void MapColour(const SDecodedImage& map, double latDeg, double lonDeg, float rgb[3]) {
    const int cx = (int)std::floor((lonDeg + 180.0) / 360.0 * map.width);
    const int cy = (int)std::floor((90.0 - latDeg) / 180.0 * map.height);
    rgb[0] = rgb[1] = rgb[2] = 0;
    for (int dy = -4; dy <= 4; dy++)
        for (int dx = -4; dx <= 4; dx++) {
            const int x = ((cx + dx) % map.width + map.width) % map.width;
            const int y = std::min(std::max(cy + dy, 0), map.height - 1);
            const unsigned char* p = &map.pixels[((size_t)y * map.width + x) * map.channels];
            for (int k = 0; k < 3; k++) rgb[k] += p[k] / 81.0f;
        }
}

TEST(EarthWorld, ThePlanetShowsTheRealContinentsWhereTheRotationPutsThem) {
    const std::string pack = HALCYRA_BINARY_DIR "/earth.dat";
    const std::string source = HALCYRA_EARTH_MAPS_DIR "/earth.jpg";
    if (!Exists(pack) || !Exists(source)) GTEST_SKIP() << "built without xplanet-images: no earth.dat";
    std::ifstream in(source, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SDecodedImage map;
    ASSERT_TRUE(ImageDecode(bytes.data(), (int)bytes.size(), &map));

    ASSERT_TRUE(CPackReader::Init(pack.c_str()));
    // The pack's day map, as the texture holds it (the generators tune NASA's colours a little).
    std::unique_ptr<IData> packed = CPackReader::LoadData("Halcyra.jpg");
    ASSERT_TRUE(packed);
    SDecodedImage dayMap;
    ASSERT_TRUE(ImageDecode((const unsigned char*)packed->GetData(), packed->GetSize(), &dayMap));
    const int SIZE = 320;
    COffscreenContext context;
    ASSERT_TRUE(context.Create(SIZE, SIZE)) << context.Error();
    CFakeSys sys;
    unsigned int day = 0, night = 0, glint = 0;
    ASSERT_TRUE(BindImage("Halcyra.jpg", &day, true, GL_REPEAT));
    ASSERT_TRUE(BindImage("Venus2n.jpg", &night, true, GL_REPEAT));
    ASSERT_TRUE(BindImage("VenusSpec.jpg", &glint, true, GL_REPEAT));
    ASSERT_NE(day, 0u);
    sys.m_Textures["Halcyra.jpg"] = day;
    CSmartMesh mesh;
    ASSERT_TRUE(mesh.Init("Planet"));

    // The camera looks from the sun's side, square onto the lit half, from far away (an
    // orthographic view 200 units across); the scene's sun is fixed in the world.
    D3DXVECTOR3 L(-700.0f, 200.0f, 0.0f);
    D3DXVec3Normalize(&L, &L);
    D3DXVECTOR3 up(0, 1, 0), right;
    D3DXVec3Cross(&right, &up, &L);
    D3DXVec3Normalize(&right, &right);
    D3DXVec3Cross(&up, &L, &right);
    // Rows right, up, towards the camera: the view of a camera on the sun's side.
    const float view[16] = {right.x, up.x, L.x, 0, right.y, up.y, L.y, 0, right.z, up.z, L.z, 0, 0, 0, 0, 1};
    glViewport(0, 0, SIZE, SIZE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(100, -100, -100, 100, -1000, 1000);  // mirrored, as the scene's left-handed view is
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(view);
    CCameraWrapper::Instance()->m_vEye = L * 5000.0f;

    // A known rotation: southern Africa turned to face the camera and the sun, as the scene's
    // own spin and tilt would turn it at some moment.
    D3DXMATRIX spin, tilt, world;
    const D3DXVECTOR3 centre = ModelDirection(-30.0, 25.0);
    // Carry the centre onto L: about y into L's half-plane, then about the axis square to both
    // up to L's height.
    D3DXMatrixRotationY(&spin, std::atan2(L.x, L.z) - std::atan2(centre.x, centre.z));
    D3DXVECTOR3 c1, axis;
    D3DXVec3TransformCoord(&c1, &centre, &spin);
    D3DXVec3Cross(&axis, &c1, &L);
    D3DXVec3Normalize(&axis, &axis);
    D3DXMatrixRotationAxis(&tilt, &axis, std::acos(std::min(1.0f, D3DXVec3Dot(&c1, &L))));
    world = spin * tilt;
    D3DXVECTOR3 check;
    D3DXVec3TransformCoord(&check, &centre, &world);
    ASSERT_GT(D3DXVec3Dot(&check, &L), 0.999f) << "the rotation does not face the place";

    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glColor4f(1, 1, 1, 1);
    mesh.RenderEarth(&world, night, glint);
    std::vector<unsigned char> pixels;
    ASSERT_TRUE(context.ReadPixels(&pixels));

    const struct {
        double lat, lon;
        const char* place;
    } PLACES[] = {
        {23.0, 12.0, "the Sahara"},          {0.0, 22.0, "the Congo's rainforest"},
        {-30.0, -12.0, "the South Atlantic"}, {-28.0, 62.0, "the Indian Ocean"},
        {-82.0, 30.0, "Antarctica's ice"},    {-20.0, 46.0, "Madagascar"},
    };
    for (const auto& p : PLACES) {
        D3DXVECTOR3 n;
        const D3DXVECTOR3 m = ModelDirection(p.lat, p.lon);
        D3DXVec3TransformCoord(&n, &m, &world);
        // Where the camera sees it (x mirrored as in the projection), and how the sun lights it.
        const float u = D3DXVec3Dot(&n, &right) * 80.0f, v = D3DXVec3Dot(&n, &up) * 80.0f;
        const int px = (int)std::lround((100.0f - u) / 200.0f * SIZE - 0.5f);
        const int py = (int)std::lround((100.0f - v) / 200.0f * SIZE - 0.5f);  // rows from the top
        ASSERT_GT(D3DXVec3Dot(&n, &L), 0.3f) << p.place << " is not well in view";
        // The day map is modulated by the planet's lighting factor on the first unit and blended
        // with the night map by it on the second: the day side shows day * factor^2.
        const float factor = std::min(1.0f, D3DXVec3Dot(&n, &L) + 0.1f), light = factor * factor;
        float expected[3], source[3];
        MapColour(dayMap, p.lat, p.lon, expected);
        MapColour(map, p.lat, p.lon, source);
        const auto strongest = [](const float* c) { return c[0] >= c[1] && c[0] >= c[2] ? 0 : c[1] >= c[2] ? 1 : 2; };
        EXPECT_EQ(strongest(expected), strongest(source)) << p.place << ": the pack's map is not NASA's there";
        const unsigned char* got = &pixels[((size_t)py * SIZE + px) * 4];
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(got[k], expected[k] * light, 10.0f + 0.12f * expected[k])
                << p.place << " channel " << k << " at (" << px << ", " << py << ")";
    }
    CCameraWrapper::ReleaseCamera();
    CPackReader::Done();
}

}  // namespace
