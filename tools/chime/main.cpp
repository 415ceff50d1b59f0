// Writes the program's download-complete sound: a short two-note chime (a fifth upwards) with
// soft bell-like overtones, 16-bit mono PCM in a RIFF WAVE file.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kLength = 0.9;  // seconds

void Put16(std::ofstream& out, std::uint16_t v) {
    const char bytes[] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    out.write(bytes, 2);
}

void Put32(std::ofstream& out, std::uint32_t v) {
    Put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    Put16(out, static_cast<std::uint16_t>(v >> 16));
}

// One struck note from `start` seconds on: a fundamental with two quieter overtones, a short
// attack and an exponential fade.
double Note(double t, double start, double frequency) {
    const double s = t - start;
    if (s < 0)
        return 0;
    const double attack = std::min(1.0, s / 0.006);
    const double fade = std::exp(-s * 5.5);
    const double w = 2 * std::numbers::pi * frequency * s;
    return attack * fade * (std::sin(w) + 0.35 * std::sin(2 * w) + 0.12 * std::sin(3 * w));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s out.wav\n", argv[0]);
        return 2;
    }
    const int count = static_cast<int>(kRate * kLength);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double v = 0.30 * Note(t, 0.0, 880.0) + 0.30 * Note(t, 0.12, 1318.5);
        // The last few milliseconds go to silence, so the end does not click.
        const double tail = (count - i) / (0.01 * kRate);
        v *= std::min(1.0, tail);
        samples[static_cast<std::size_t>(i)] =
            static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767));
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    Put32(out, 36 + dataBytes);
    out.write("WAVEfmt ", 8);
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, 1);  // mono
    Put32(out, kRate);
    Put32(out, kRate * 2);
    Put16(out, 2);
    Put16(out, 16);
    out.write("data", 4);
    Put32(out, dataBytes);
    for (const std::int16_t s : samples)
        Put16(out, static_cast<std::uint16_t>(s));
    return out ? 0 : 1;
}
