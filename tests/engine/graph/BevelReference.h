#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

// The bevel's shading worked out on the CPU from its phases, pixel by pixel,
// each phase's result held in bytes as the tiles between the passes hold it:
// (1, 2) the distance from the alpha edge as whole pixels and fraction, (3) the
// edge direction from a Sobel gradient of the distances against the light
// angle, split into a shadow and a highlight half, (4) flat spots smoothed and
// the band extended, (5, 6) a Gaussian blur along x then y, contrast, hard
// edges and the opacities. The picture is worked out inside a wide transparent
// margin, so its edges see what the tiles see there: more transparent pixels.
struct BevelSettings {
    int radius = 3;
    int blurRadius = 3;
    int position = 2;
    double angle = 0.5235988;
    double offset = 0;
    double contrast = 0;
    bool hardEdges = false;
    double shadowsOpacity = 1;
    double highlightsOpacity = 1;
};

class BevelReference {
public:
    using Pixel = std::array<double, 4>;

    // The (shadow, highlight) amounts of every pixel of a w × h picture of the alpha.
    static std::vector<std::array<double, 2>> shade(const std::function<double(int, int)>& alpha, int width,
                                                    int height, const BevelSettings& s) {
        const int margin = 2 * (s.radius + 4 * s.blurRadius + 4);
        const int w = width + 2 * margin, h = height + 2 * margin;
        BevelReference r(w, h);
        const double pi = 3.14159;
        const int R = s.radius + 1;
        const auto a0 = [&](int x, int y) {
            const int px = x - margin, py = y - margin;
            const double a = px < 0 || py < 0 || px >= width || py >= height ? 0.0 : alpha(px, py);
            return s.position == 2 ? 1 - a : a;
        };
        // Phase 1: the nearest covered pixel along the row (red, green) and the column (blue, alpha).
        Image one = r.make([&](int x, int y) {
            const double own = a0(x, y);
            if (own > 0) return Pixel{0, 1 - own, 0, 1 - own};
            Pixel p{1, 0, 1, 0};
            for (int i = 1; i <= R; ++i) {
                const double la = a0(x - i, y), ra = a0(x + i, y);
                if (la > 0 || ra > 0) {
                    p[0] = i / 255.0;
                    p[1] = std::min(1 - la, 1 - ra);
                    break;
                }
            }
            for (int i = 1; i <= R; ++i) {
                const double ta = a0(x, y - i), ba = a0(x, y + i);
                if (ta > 0 || ba > 0) {
                    p[2] = i / 255.0;
                    p[3] = std::min(1 - ta, 1 - ba);
                    break;
                }
            }
            return p;
        });
        // Phase 2: the Euclidean distance D, written as whole pixels and fraction.
        Image two = r.make([&](int x, int y) {
            const Pixel p = r.at(one, x, y);
            double outside = 0, D;
            if (p[0] > 0) {
                D = 255;
                for (int i = 1; i <= R; ++i) {
                    for (const Pixel& q : {r.at(one, x, y - i), r.at(one, x, y + i)})
                        D = std::min(D, std::sqrt(std::pow(q[0] * 255, 2) + i * i) + q[1]);
                    for (const Pixel& q : {r.at(one, x - i, y), r.at(one, x + i, y)})
                        D = std::min(D, std::sqrt(std::pow(q[2] * 255, 2) + i * i) + q[3]);
                }
            } else {
                D = p[1];
                if (D == 0) outside = 1;
            }
            return Pixel{outside, 1 - (D - std::floor(D)), std::floor(D) / 255, D - std::floor(D)};
        });
        // Phase 3: the edge direction against the light, split into shadow and highlight.
        Image three = r.make([&](int x, int y) {
            const Pixel p = r.at(two, x, y);
            const auto n = [&](int dx, int dy) {
                const Pixel q = r.at(two, x + dx, y + dy);
                return q[2] * 255 + q[3];
            };
            const double dist = p[2] * 255 + p[3];
            double outside = p[0];
            const double sobelY = -n(-1, -1) - 2 * n(0, -1) - n(1, -1) + n(-1, 1) + 2 * n(0, 1) + n(1, 1);
            const double sobelX = -n(-1, 1) - 2 * n(-1, 0) - n(-1, -1) + n(1, 1) + 2 * n(1, 0) + n(1, -1);
            double theta = std::atan2(sobelX, sobelY) + pi / 2;
            if (theta > pi) theta -= 2 * pi;
            if (s.position == 2) {
                theta += pi;
                if (theta > pi) theta -= 2 * pi;
            }
            if (std::abs(sobelX) < 5 && std::abs(sobelY) < 5 && p[2] > 0 && p[2] < 1) outside += 0.5;
            theta += s.angle;
            if (theta > pi) theta -= 2 * pi;
            else if (theta < -pi) theta += 2 * pi;
            const double v = std::clamp(R - dist, 0.0, 1.0);
            const double o = s.offset;
            double shadow = 0, highlight = 0;
            if ((o <= theta && theta < pi - o) || theta < -pi - o) {
                const double t = theta < -pi - o ? (theta - o + 2 * pi) / (pi - 2 * o) : (theta - o) / (pi - 2 * o);
                const double turned = pi * t;
                shadow = turned < pi / 2 ? v * 2 * turned / pi : v * 2 * (pi - turned) / pi;
            } else {
                const double t = theta > pi - o ? (-theta + o + 2 * pi) / (pi + 2 * o) : (-theta + o) / (pi + 2 * o);
                const double turned = -pi + pi * t;
                highlight = turned > -pi / 2 ? -v * 2 * turned / pi : v * 2 * (pi + turned) / pi;
            }
            return Pixel{shadow, highlight, outside, v};
        });
        // Phase 4: flat spots smoothed, the band carried outwards over twice the blur radius.
        Image four = r.make([&](int x, int y) {
            Pixel p = r.at(three, x, y);
            const double outside = p[2];
            if (outside == 0 || (p[3] > 0 && p[3] < 1)) return p;
            if (outside > 0.49 && outside < 0.51) {
                for (size_t c = 0; c < 2; ++c) {
                    const double v = p[c];
                    const double l = r.at(three, x - 1, y)[c], rr = r.at(three, x + 1, y)[c];
                    const double u = r.at(three, x, y - 1)[c], d = r.at(three, x, y + 1)[c];
                    if ((v - l) * (rr - v) < 0 || (v - u) * (d - v) < 0) {
                        double sum = 0;
                        int count = 0;
                        for (int dy = -1; dy <= 1; ++dy)
                            for (int dx = -1; dx <= 1; ++dx) {
                                if (!dx && !dy) continue;
                                const double q = r.at(three, x + dx, y + dy)[c];
                                if (q > 0) {
                                    sum += q;
                                    ++count;
                                }
                            }
                        if (count) p[c] = sum / count;
                    }
                }
                return p;
            }
            for (int i = 1; i <= 2 * s.blurRadius; ++i)
                for (const auto& [dx, dy] : {std::pair{0, -i}, std::pair{0, i}, std::pair{-i, 0}, std::pair{i, 0}}) {
                    const Pixel q = r.at(three, x + dx, y + dy);
                    if (q[2] == 0) {
                        p[0] = q[0];
                        p[1] = q[1];
                        return p;
                    }
                }
            return p;
        });
        // Phases 5 and 6: the blur along x, then y, and the final shading.
        const auto curve = gaussCurve(float(s.blurRadius));
        const auto blurPass = [&](const Image& from, bool alongY) {
            return r.make([&](int x, int y) {
                Pixel p = r.at(from, x, y);
                const double divider = 2 * curve.sum + 1;
                double s1 = p[0] / divider, s2 = p[1] / divider;
                for (size_t i = 1; i < curve.weights.size(); ++i) {
                    const int k = int(i);
                    const Pixel a = alongY ? r.at(from, x, y - k) : r.at(from, x - k, y);
                    const Pixel b = alongY ? r.at(from, x, y + k) : r.at(from, x + k, y);
                    s1 += curve.weights[i] * (a[0] + b[0]) / divider;
                    s2 += curve.weights[i] * (a[1] + b[1]) / divider;
                }
                return Pixel{s1, s2, p[2], p[3]};
            });
        };
        Image last = four;
        if (s.blurRadius > 0) last = blurPass(blurPass(four, false), true);
        std::vector<std::array<double, 2>> result;
        for (int y = margin; y < margin + height; ++y)
            for (int x = margin; x < margin + width; ++x) {
                const Pixel p = r.at(last, x, y);
                double s1 = p[0] * (1 + s.contrast), s2 = p[1] * (1 + s.contrast);
                if (s.hardEdges) {
                    s1 *= p[3];
                    s2 *= p[3];
                }
                result.push_back({s.shadowsOpacity * std::clamp(s1 - s2, 0.0, 1.0),
                                  s.highlightsOpacity * std::clamp(s2 - s1, 0.0, 1.0)});
            }
        return result;
    }

private:
    using Image = std::vector<Pixel>;
    struct Curve {
        std::vector<double> weights;  // read back from 16 bits; [0] is the centre
        double sum = 0;               // of the unquantised weights past the centre
    };

    BevelReference(int w, int h) : w_(w), h_(h) {}

    // Each phase's result is kept in bytes, like the tile it is drawn into.
    Image make(const std::function<Pixel(int, int)>& compute) const {
        Image image(size_t(w_) * size_t(h_));
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                Pixel p = compute(x, y);
                for (double& c : p) c = std::round(std::clamp(c, 0.0, 1.0) * 255) / 255;
                image[size_t(y * w_ + x)] = p;
            }
        return image;
    }
    Pixel at(const Image& image, int x, int y) const {
        if (x < 0 || y < 0 || x >= w_ || y >= h_) return Pixel{0, 0, 0, 0};
        return image[size_t(y * w_ + x)];
    }

    // exp(−i² / b) − 1/255 with b = 2σ², σ² = (radius + 1)² / (2 ln 255), out to
    // ceil(sqrt(b ln 255)) texels.
    static Curve gaussCurve(float radius) {
        Curve curve;
        const float squared = (radius + 1) * (radius + 1);
        const double d = std::sqrt(double(squared) / (2 * std::log(255.0)));
        const double b = 2 * d * d;
        const int count = int(std::ceil(std::sqrt(b * std::log(255.0))));
        curve.weights.push_back(1);
        float sum = 0;
        for (int i = 1; i < count; ++i) {
            const float w = float(std::exp(-double(i) * i / b)) - 1.0f / 255.0f;
            sum += w;
            curve.weights.push_back(std::round(std::clamp(double(w), 0.0, 1.0) * 65535) / 65535);
        }
        curve.sum = sum;
        return curve;
    }

    int w_, h_;
};
