#include "CurlRender.h"

#include <algorithm>
#include <cmath>

namespace lumflip {

namespace {

// Channel-wise a + (b - a) * weight / 256, alpha kept opaque.
uint32_t mix(uint32_t a, uint32_t b, uint32_t weight) {
  uint32_t result = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const int ca = int((a >> shift) & 0xFF);
    const int cb = int((b >> shift) & 0xFF);
    result |= uint32_t(ca + (cb - ca) * int(weight) / 256) << shift;
  }
  return result;
}

// Each colour channel times light / 256.
uint32_t lit(uint32_t colour, uint32_t light) {
  uint32_t result = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8)
    result |= (((colour >> shift) & 0xFF) * light / 256) << shift;
  return result;
}

// The unit normal of the fold, pointing to the lifted side. A drag that
// moves the pointer off the corner's row tilts it, at most by one in two.
void foldNormal(const Fold& fold, int width, double& nx, double& ny) {
  const double across = width - fold.x;
  if (across < 1e-6) {
    nx = 1;
    ny = 0;
    return;
  }
  const double tilt = std::clamp(fold.cornerY - fold.y, -across / 2, across / 2);
  const double length = std::hypot(across, tilt);
  nx = across / length;
  ny = tilt / length;
}

}  // namespace

void drawCurl(const Picture& top, const Picture& under, const Fold& fold, const CurlLook& look,
              uint32_t* out) {
  const int width = top.width;
  const int height = top.height;
  if (width <= 0 || height <= 0) return;
  double nx = 0, ny = 0;
  foldNormal(fold, width, nx, ny);
  const double shadowReach = std::max(8.0, width * 0.06);
  const double lightReach = std::max(8.0, width * 0.25);
  // The shadow fades out as the last of the page leaves the surface.
  const double shadowAlpha = (look.shadowArgb >> 24) * std::min(1.0, fold.x / shadowReach);
  const uint32_t shadowColour = look.shadowArgb | 0xFF000000u;
  // The back of the page takes the colour of its margin.
  const uint32_t paper = top.at(0, 0);

  for (int qy = 0; qy < height; ++qy) {
    uint32_t* row = out + size_t(qy) * size_t(width);
    const double base = (qy - fold.y) * ny - fold.x * nx;
    for (int qx = 0; qx < width; ++qx) {
      const double d = base + qx * nx;  // signed distance from the fold
      if (d >= 0) {
        // Lifted off: the page beneath, darkened along the fold.
        const uint32_t colour = under.at(qx, qy);
        const double reach = 1.0 - d / shadowReach;
        row[qx] = reach > 0 ? mix(colour, shadowColour, uint32_t(shadowAlpha * reach)) : colour;
        continue;
      }
      // The point of the page that the fold brings here, if any.
      const int rx = int(std::lround(qx - 2 * d * nx));
      const int ry = int(std::lround(qy - 2 * d * ny));
      if (rx < 0 || rx >= width || ry < 0 || ry >= height) {
        row[qx] = top.at(qx, qy);
        continue;
      }
      const uint32_t back = look.printThrough ? mix(top.at(rx, ry), paper, 205) : paper;
      const double light = 200 + 56 * std::min(1.0, -d / lightReach);
      row[qx] = lit(back, uint32_t(light));
    }
  }

  if (look.singlePage) return;
  // Two pages: a soft spine down the middle.
  const int half = std::max(2, width / 80);
  for (int qx = std::max(0, width / 2 - half); qx < std::min(width, width / 2 + half); ++qx) {
    const uint32_t light = 226 + uint32_t(30 * std::abs(qx - width / 2) / half);
    for (int qy = 0; qy < height; ++qy) {
      uint32_t& pixel = out[size_t(qy) * size_t(width) + size_t(qx)];
      pixel = lit(pixel, light);
    }
  }
}

}  // namespace lumflip
