// Writes the program's chime: two strokes of a small bell, as a 16-bit mono WAV file.
//   make-chime OUTPUT.wav
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

const int kRate = 22050;
const double kPi = 3.14159265358979323846;

// Writes the lowest byte first, as WAV requires, whatever the byte order of the machine. The rate
// 22050 is 0x5622, so in four bytes it becomes 22 56 00 00.
void PutLe(std::FILE* out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        std::fputc(static_cast<int>((value >> (8 * i)) & 0xFF), out);
}

// A bell's partials are not harmonic; these ratios and decays give a small hand bell.
void Strike(std::vector<double>& samples, double start, double pitch, double loudness)
{
    const double ratios[] = {1.0, 2.76, 5.40, 8.93};
    const double levels[] = {1.0, 0.45, 0.22, 0.10};
    const double decays[] = {2.2, 3.5, 6.0, 9.0};
    // The fraction is cut off: a start of 0.35 s gives 7717.5, so the stroke begins at sample
    // 7717.
    const size_t first = static_cast<size_t>(start * kRate);
    for (size_t i = first; i < samples.size(); ++i) {
        const double t = static_cast<double>(i - first) / kRate;
        // Loudness climbs linearly over the first 4 ms, about 88 samples; at 2 ms the factor is
        // 0.5.
        const double attack = t < 0.004 ? t / 0.004 : 1.0;
        double value = 0;
        for (int p = 0; p < 4; ++p)
            value += levels[p] * std::exp(-decays[p] * t) * std::sin(2 * kPi * pitch * ratios[p] * t);
        // Added, not assigned, so that the second stroke sounds over the fading first one.
        samples[i] += loudness * attack * value;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-chime OUTPUT.wav\n");
        return 2;
    }
    // 1.6 seconds make 35280 samples, hence 70560 data bytes.
    std::vector<double> samples(static_cast<size_t>(kRate * 1.6), 0.0);
    Strike(samples, 0.0, 659.25, 0.30);
    Strike(samples, 0.35, 523.25, 0.30);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::fputs("RIFF", out);
    // Counts what follows this field: 4 bytes for WAVE, 24 for the format chunk, 8 for the data
    // chunk's header, then the samples.
    PutLe(out, 36 + dataBytes, 4);
    std::fputs("WAVEfmt ", out);
    PutLe(out, 16, 4);
    PutLe(out, 1, 2); // PCM
    PutLe(out, 1, 2); // mono
    PutLe(out, kRate, 4);
    PutLe(out, kRate * 2, 4);
    PutLe(out, 2, 2);
    PutLe(out, 16, 2);
    std::fputs("data", out);
    PutLe(out, dataBytes, 4);
    for (const double sample : samples) {
        // The levels add up to 1.77, so two strokes at 0.30 are bounded by 1.062, just over full
        // scale. Scaling by 32000 then stays within 16 bits.
        const double clipped = std::fmax(-1.0, std::fmin(1.0, sample));
        PutLe(out, static_cast<uint32_t>(static_cast<int16_t>(std::lround(clipped * 32000))) & 0xFFFF, 2);
    }
    const bool ok = std::fclose(out) == 0;
    return ok ? 0 : 1;
}
