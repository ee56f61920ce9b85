#include "runtime/RenderingPath.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace {

const GraphicsFacts HardwareGl{true, QStringLiteral("Mesa Intel(R) UHD Graphics 620 (KBL GT2)"),
                               QStringLiteral(":0")};
const GraphicsFacts Llvmpipe{true, QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)"),
                             QStringLiteral(":99")};
const GraphicsFacts Softpipe{true, QStringLiteral("softpipe"), QStringLiteral(":0")};
const GraphicsFacts NoGl{false, QString(), QStringLiteral(":0")};
const GraphicsFacts ForwardedHardwareGl{true, QStringLiteral("NVIDIA GeForce GTX 1080/PCIe/SSE2"),
                                        QStringLiteral("localhost:10.0")};
const GraphicsFacts WaylandHardwareGl{true, QStringLiteral("AMD Radeon RX 6600 (navi23, LLVM 15)"),
                                      QString()};

struct RenderingCase
{
    const char *name;
    RenderingSetting setting;
    GraphicsFacts facts;
    RenderingPath path;
    // A piece of the reason that says why.
    QString because;
    bool probes = true;
    friend void PrintTo(const RenderingCase &c, std::ostream *os) { *os << c.name; }
};

class RenderingChoices : public testing::TestWithParam<RenderingCase>
{};

TEST_P(RenderingChoices, SettingWinsAndOtherwiseOnlyHardwareOpenGlGetsTheOpenGlPath)
{
    const RenderingCase &c = GetParam();
    bool probed = false;
    const RenderingChoice choice = ChooseRenderingPath(c.setting, [&] {
        probed = true;
        return c.facts;
    });
    EXPECT_EQ(choice.path, c.path);
    EXPECT_TRUE(choice.reason.contains(c.because)) << choice.reason.toStdString();
    // A setting that decides never touches the OpenGL driver: it is the way around a bad one.
    EXPECT_EQ(probed, c.probes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderingChoices,
    testing::Values(RenderingCase{"hardware_gl", RenderingSetting::ByMachine, HardwareGl,
                                  RenderingPath::OpenGL, "UHD Graphics 620"},
                    RenderingCase{"llvmpipe", RenderingSetting::ByMachine, Llvmpipe,
                                  RenderingPath::Software, "llvmpipe"},
                    RenderingCase{"softpipe", RenderingSetting::ByMachine, Softpipe,
                                  RenderingPath::Software, "softpipe"},
                    RenderingCase{"no_gl", RenderingSetting::ByMachine, NoGl,
                                  RenderingPath::Software, "no OpenGL"},
                    RenderingCase{"forwarded_display", RenderingSetting::ByMachine,
                                  ForwardedHardwareGl, RenderingPath::Software, "localhost:10.0"},
                    RenderingCase{"wayland_hardware_gl", RenderingSetting::ByMachine,
                                  WaylandHardwareGl, RenderingPath::OpenGL, "Radeon"},
                    RenderingCase{"setting_gl_on_llvmpipe", RenderingSetting::OpenGL, Llvmpipe,
                                  RenderingPath::OpenGL, "QUILLMERE_RENDERING=gl", false},
                    RenderingCase{"setting_gl_without_gl", RenderingSetting::OpenGL, NoGl,
                                  RenderingPath::OpenGL, "QUILLMERE_RENDERING=gl", false},
                    RenderingCase{"setting_software_on_hardware", RenderingSetting::Software,
                                  HardwareGl, RenderingPath::Software,
                                  "QUILLMERE_RENDERING=software", false}),
    [](const testing::TestParamInfo<RenderingCase> &caseInfo) {
        return std::string(caseInfo.param.name);
    });

struct DisplayCase
{
    const char *display;
    bool remote;
};

TEST(RenderingChoice, RemoteDisplaysAreThoseWithAHostOtherThanTheLocalSocket)
{
    const DisplayCase cases[] = {
        {"", false},
        {":0", false},
        {":99.0", false},
        {"unix:0", false},
        {"/tmp/launch-x/org.xquartz:0", false},
        {"localhost:10.0", true},
        {"192.168.1.5:0", true},
        {"[::1]:0", true},
    };
    for (const DisplayCase &c : cases)
        EXPECT_EQ(IsRemoteDisplay(QString::fromLatin1(c.display)), c.remote) << c.display;
}

} // namespace
