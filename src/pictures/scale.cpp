#include "pictures/scale.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace rgba_scale {
namespace {

double sinc(double x) {
    if (x == 0) return 1;
    x *= std::numbers::pi;
    return std::sin(x) / x;
}

double lanczos(double x) {
    return x > -3 && x < 3 ? sinc(x) * sinc(x / 3) : 0;
}

double bicubic(double x) {
    const double a = -0.5;
    x = std::fabs(x);
    if (x < 1) return ((a + 2) * x - (a + 3)) * x * x + 1;
    if (x < 2) return (((x - 5) * x + 8) * x - 4) * a;
    return 0;
}

// For every output position, the first input position it reads and the
// normalised weights of the inputs from there on.
struct taps {
    std::vector<int> first, count;
    std::vector<float> weights;  // count[i] weights per output, at i * stride
    int stride = 0;
};

taps taps_for(int in, int out, filter f) {
    const double support0 = f == filter::lanczos ? 3 : 2;
    const double scale = double(in) / out;
    const double filterscale = std::max(scale, 1.0);
    const double support = support0 * filterscale;
    taps t;
    t.stride = int(std::ceil(support)) * 2 + 1;
    t.first.resize(out);
    t.count.resize(out);
    t.weights.assign(size_t(out) * t.stride, 0);
    for (int o = 0; o < out; ++o) {
        const double center = (o + 0.5) * scale;
        const int lo = std::max(int(center - support + 0.5), 0);
        const int hi = std::min(int(center + support + 0.5), in);
        const int n = std::min(hi - lo, t.stride);
        float* w = &t.weights[size_t(o) * t.stride];
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            const double x = (i + lo - center + 0.5) / filterscale;
            const double v = f == filter::lanczos ? lanczos(x) : bicubic(x);
            w[i] = float(v);
            sum += v;
        }
        if (sum != 0)
            for (int i = 0; i < n; ++i) w[i] = float(w[i] / sum);
        t.first[o] = lo;
        t.count[o] = n;
    }
    return t;
}

// Four channels of one pixel, added up together.
typedef float pixel __attribute__((vector_size(16)));

// Rounded to whole levels and kept to 0..255, as 8 bits would hold it.
pixel level(pixel v) {
    for (int c = 0; c < 4; ++c) v[c] = v[c] <= 0 ? 0 : v[c] >= 255 ? 255 : std::floor(v[c] + 0.5f);
    return v;
}

}  // namespace

std::vector<unsigned char> scale(const std::vector<unsigned char>& rgba, int width, int height,
                                 int to_width, int to_height, filter f) {
    // Across, then down, with whole levels in between as Pillow keeps them.
    // Colours premultiplied by alpha: straight colours would bleed the colour
    // of fully transparent pixels into the edges of what is visible.
    const taps across = taps_for(width, to_width, f);
    std::vector<pixel> row(width), mid(size_t(to_width) * height);
    for (int y = 0; y < height; ++y) {
        const unsigned char* in = &rgba[size_t(y) * width * 4];
        for (int x = 0; x < width; ++x) {
            const unsigned a = in[x * 4 + 3];
            row[x] =
                pixel{float((in[x * 4] * a + 127) / 255), float((in[x * 4 + 1] * a + 127) / 255),
                      float((in[x * 4 + 2] * a + 127) / 255), float(a)};
        }
        pixel* out = &mid[size_t(y) * to_width];
        for (int x = 0; x < to_width; ++x) {
            const float* w = &across.weights[size_t(x) * across.stride];
            const pixel* p = &row[across.first[x]];
            // Four sums side by side: one alone would wait on every add.
            pixel a0 = {0, 0, 0, 0}, a1 = a0, a2 = a0, a3 = a0;
            const int n = across.count[x];
            int i = 0;
            for (; i + 4 <= n; i += 4) {
                a0 += w[i] * p[i];
                a1 += w[i + 1] * p[i + 1];
                a2 += w[i + 2] * p[i + 2];
                a3 += w[i + 3] * p[i + 3];
            }
            for (; i < n; ++i) a0 += w[i] * p[i];
            out[x] = level((a0 + a1) + (a2 + a3));
        }
    }

    const taps down = taps_for(height, to_height, f);
    std::vector<unsigned char> result(size_t(to_width) * to_height * 4);
    std::vector<pixel> acc(to_width);
    for (int y = 0; y < to_height; ++y) {
        std::fill(acc.begin(), acc.end(), pixel{0, 0, 0, 0});
        const float* w = &down.weights[size_t(y) * down.stride];
        for (int i = 0; i < down.count[y]; ++i) {
            const pixel* in = &mid[size_t(down.first[y] + i) * to_width];
            for (int x = 0; x < to_width; ++x) acc[x] += w[i] * in[x];
        }
        unsigned char* out = &result[size_t(y) * to_width * 4];
        for (int x = 0; x < to_width; ++x) {
            const pixel v = level(acc[x]);
            for (int c = 0; c < 4; ++c) out[x * 4 + c] = static_cast<unsigned char>(v[c]);
        }
    }

    for (size_t i = 0; i < result.size(); i += 4) {
        const unsigned a = result[i + 3];
        for (int c = 0; c < 3; ++c)
            result[i + c] = a ? std::min(255u, (result[i + c] * 255u + a / 2) / a) : 0;
    }
    return result;
}

}  // namespace rgba_scale
