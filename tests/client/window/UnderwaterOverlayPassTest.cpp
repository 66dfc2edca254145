/*
 * Checks that drawUnderwaterOverlayPass blends every pixel of a 16 × 16 target toward
 * underwaterFogTint by an opacity set by the factor. It also checks that the pass ignores a depth
 * buffer that would reject it, restores the pass state and leaves no vertex array bound. Each case
 * clears to a fixed colour, draws once and compares every channel with the linear mix.
 */
#include "client/render/UnderwaterOverlayPass.h"
#include "client/gl/ProgramLoaders.h"
#include "client/gl/VertexArray.h"
#include "client/render/UnderwaterEffects.h"
#include "tests/support/client/GlContext.h"
#include "tests/support/client/PassState.h"
#include "tests/support/client/Resources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using Mossgrid::Test::GlContext;
using Mossgrid::Test::OffscreenTarget;

TEST(UnderwaterOverlayPass, BlendsEveryPixelTowardTheTintByItsOpacity) {
    GlContext context;
    OffscreenTarget target(16, 16);
    auto program = Mossgrid::Client::loadUnderwaterOverlayProgram(Mossgrid::Test::shadersDirectory());
    const Gl::VertexArray overlayVao;
    const glm::vec3 picture(0.8f, 0.4f, 0.1f);
    const glm::vec3 tint = Mossgrid::Client::underwaterFogTint;

    struct Case {
        float factor;
        float opacity;
    };
    // At most 0.001 draws nothing at all.
    for (const Case& c : {Case{1.0f, 0.06f}, Case{0.5f, 0.03f}, Case{0.0005f, 0.0f}}) {
        glClearColor(picture.r, picture.g, picture.b, 1.0f);
        // A depth buffer that rejects everything: the overlay must ignore it.
        glClearDepth(0.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        Mossgrid::Test::applyRestoredPassState();
        // With depth cleared to 0, GL_LESS fails every fragment, so a changed pixel proves the
        // overlay does not depth-test.
        glDepthFunc(GL_LESS);

        Mossgrid::Client::drawUnderwaterOverlayPass(*program, overlayVao, c.factor);

        EXPECT_TRUE(Mossgrid::Test::isRestoredPassState()) << "factor " << c.factor;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        GLint boundVertexArray = -1;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &boundVertexArray);
        EXPECT_EQ(boundVertexArray, 0);

        // For factor 1 the red channel is (0.8 × 0.94 + tint.r × 0.06) × 255. For the last case
        // the opacity is 0, so the expected value is the clear colour itself.
        const glm::vec3 expected = (picture * (1.0f - c.opacity) + tint * c.opacity) * 255.0f;
        const std::vector<std::uint8_t> pixels = target.readRgb();
        int wrong = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            // A difference of more than 1 in any channel of any pixel counts as wrong.
            wrong += std::abs(pixels[i] - expected[static_cast<int>(i % 3)]) > 1.0f ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0) << "factor " << c.factor << ": first pixel " << int(pixels[0]) << ","
                            << int(pixels[1]) << "," << int(pixels[2]);
    }
}

} // namespace
