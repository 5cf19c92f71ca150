/*
 * Resizes RGBA bytes in two one-dimensional passes, with a Lanczos or a cubic filter. scale
 * multiplies the colours by alpha, resizes across into mid, then down into result, and divides the
 * alpha out again. taps_for works out the weights once per axis, so all rows share one table and
 * all columns the other.
 */
#include "app/rgba_scale.hpp"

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
    // Shrinking widens the filter so that it covers all the inputs merged into one output;
    // enlarging keeps its natural width.
    const double filterscale = std::max(scale, 1.0);
    const double support = support0 * filterscale;
    taps t;
    t.stride = int(std::ceil(support)) * 2 + 1;
    t.first.resize(out);
    t.count.resize(out);
    t.weights.assign(size_t(out) * t.stride, 0);
    for (int o = 0; o < out; ++o) {
        const double center = (o + 0.5) * scale;
        // The window is cut at the picture's edges. From 8 to 4 with the cubic filter, scale is 2
        // and support 4; output 0 has its centre at 1, so lo is -2 raised to 0, hi is 5 and five
        // inputs count.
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
        // Makes the weights add up to 1, also where the edge cut some off; without it flat areas
        // would change in brightness.
        if (sum != 0)
            for (int i = 0; i < n; ++i) w[i] = float(w[i] / sum);
        t.first[o] = lo;
        t.count[o] = n;
    }
    return t;
}

// Both filters have negative weights, so a sum can fall below 0 or pass 255 beside a sharp edge.
unsigned char clip(float v) {
    return v <= 0 ? 0 : v >= 255 ? 255 : static_cast<unsigned char>(v + 0.5f);
}

}  // namespace

// Expects rgba to hold width * height * 4 bytes and all four sizes to be at least 1.
std::vector<unsigned char> scale(const std::vector<unsigned char>& rgba, int width, int height,
                                 int to_width, int to_height, filter f) {
    // Scaling straight colours would bleed the colour of fully transparent
    // pixels into the edges of what is visible.
    std::vector<unsigned char> pre(rgba.size());
    for (size_t i = 0; i < rgba.size(); i += 4) {
        const unsigned a = rgba[i + 3];
        // Adding 127 rounds to nearest: 200 at alpha 128 becomes (25600 + 127) / 255 = 100.
        for (int c = 0; c < 3; ++c) pre[i + c] = (rgba[i + c] * a + 127) / 255;
        pre[i + 3] = rgba[i + 3];
    }

    // Across, then down; 8 bits in between, as the pictures themselves.
    const taps across = taps_for(width, to_width, f);
    std::vector<unsigned char> mid(size_t(to_width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = &pre[size_t(y) * width * 4];
        unsigned char* out = &mid[size_t(y) * to_width * 4];
        for (int x = 0; x < to_width; ++x) {
            const float* w = &across.weights[size_t(x) * across.stride];
            const unsigned char* in = row + size_t(across.first[x]) * 4;
            float acc[4] = {0, 0, 0, 0};
            for (int i = 0; i < across.count[x]; ++i)
                for (int c = 0; c < 4; ++c) acc[c] += w[i] * in[i * 4 + c];
            for (int c = 0; c < 4; ++c) out[x * 4 + c] = clip(acc[c]);
        }
    }

    const taps down = taps_for(height, to_height, f);
    const size_t line = size_t(to_width) * 4;
    std::vector<unsigned char> result(line * to_height);
    std::vector<float> acc(line);
    // Adds up whole rows instead of single columns, so mid is read in memory order; acc has to
    // start from zero for each output row.
    for (int y = 0; y < to_height; ++y) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        const float* w = &down.weights[size_t(y) * down.stride];
        for (int i = 0; i < down.count[y]; ++i) {
            const unsigned char* in = &mid[size_t(down.first[y] + i) * line];
            for (size_t k = 0; k < line; ++k) acc[k] += w[i] * in[k];
        }
        unsigned char* out = &result[size_t(y) * line];
        for (size_t k = 0; k < line; ++k) out[k] = clip(acc[k]);
    }

    for (size_t i = 0; i < result.size(); i += 4) {
        // Colour and alpha are filtered and rounded separately, so a colour can end up above its
        // alpha: 130 at alpha 128 would give 259 and is held at 255. Alpha 0 gives black, which
        // also avoids dividing by zero.
        const unsigned a = result[i + 3];
        for (int c = 0; c < 3; ++c)
            result[i + c] = a ? std::min(255u, (result[i + c] * 255u + a / 2) / a) : 0;
    }
    return result;
}

}  // namespace rgba_scale
