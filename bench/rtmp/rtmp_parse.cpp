// The RTMP client's receive rate against a local server that writes a stream as fast as it can,
// next to a plain TCP read of the same bytes from the same kind of server. Prints the median of
// the runs in MiB/s, their ratio, and the client's CPU time per MiB.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "common/utf.h"
#include "download/rtmp/RtmpClient.h"
#include "download/rtmp_support.h"

using namespace vidlark::test::rtmp;

namespace {

// The part before '|' must match the string that ClientRun uses to size the connect message, or
// the fake server's reads fall out of step with the client.
constexpr char kAddress[] = "rtmp://127.0.0.1/DidovaZirod|clip";

// CPU time of the calling thread only; time spent on any other thread is not counted.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// A stream shaped like nginx's: chunk size 4096, video messages of a few to 40 KiB with audio
// messages of 400 bytes between them, ending with the play-complete status.
std::string MakeStream(std::size_t bytes) {
    // The set-chunk-size message comes first, so the client reads the 4096-byte chunks that follow
    // it with the right size.
    std::string stream = SetChunkSize(4096);
    std::string video(40 * 1024, 'v');
    const std::string audio(400, 'a');
    std::uint32_t time = 0;
    // The loop stops at the first pair that brings the stream to `bytes` or beyond, so the stream
    // ends slightly longer than asked; main uses its real size.
    for (std::size_t i = 0; stream.size() < bytes; ++i) {
        // Sizes cycle between 4000 and 40,863 bytes. For example, i = 1 gives 4000 + 7919 =
        // 11,919, and i = 5 gives 4000 + 39,595 % 36,864 = 6,731. The 40 KiB buffer always covers
        // the substring.
        const std::size_t size = 4000 + (i * 7919) % (36 * 1024);
        // Message types 9 and 8 are RTMP's video and audio messages, and 18 is its data message.
        stream += Message(6, 9, time, 1, std::string_view(video).substr(0, size), 4096);
        stream += Message(4, 8, time, 1, audio, 4096);
        time += 40;
    }
    return stream + Message(5, 18, time, 1, StatusBody("onPlayStatus", "NetStream.Play.Complete"));
}

// One timed run: wall seconds, CPU seconds of the measuring thread, and the bytes delivered.
struct Run {
    double seconds = 0;
    double cpu = 0;
    std::uint64_t bytes = 0;
};

Run ClientRun(const std::string& stream, const std::string& file) {
    // The connect command's size is a 12-byte full chunk header, the body, and one extra header
    // byte for each further 128-byte chunk, since 128 is RTMP's default chunk size. Here body =
    // 223 + 28 = 251, so connectSize = 12 + 251 + 1 = 264.
    const std::size_t body = 223 + std::string("rtmp://127.0.0.1/DidovaZirod").size();
    const std::size_t connectSize = 12 + body + (body - 1) / 128;
    // The fake server reads the client's expected requests in order before it writes the whole
    // stream. Any short read or failed write ends the connection without the stream being sent.
    FakeRtmpServer server([&](FakeConnection& c) {
        if (!c.Handshake() || !c.Read(connectSize) || !c.Write(ConnectSuccess()) || !c.Read(37) ||
            !c.Write(CreateStreamResult()) || !c.Read(12 + 20 + 4)) {
            return;
        }
        c.Write(stream);
        c.ReadUntilClosed();
    });
    vidlark::download::RtmpClient client;
    client.SetPortForTests(server.port());
    // Timing starts before Download, so connecting, the handshake and setup count together with
    // the stream.
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuSeconds();
    const int result = client.Download(kAddress, "", vidlark::U16(file), nullptr, nullptr, nullptr);
    Run run{Seconds(std::chrono::steady_clock::now() - start), ThreadCpuSeconds() - cpuStart,
            stream.size()};
    server.Finish();
    // Bytes are taken as the stream's size rather than counted by the client. A failed download
    // exits before its figures are used.
    if (result != 1) {
        std::fprintf(stderr, "client failed: %s\n", vidlark::U8(client.ErrorText()).c_str());
        std::exit(1);
    }
    return run;
}

// Reads the same stream with bare recv calls of `block` bytes until the server closes its side, as
// a baseline for what the socket alone costs.
Run PlainRun(const std::string& stream, std::size_t block) {
    FakeRtmpServer server([&](FakeConnection& c) {
        c.Write(stream);
        // Closing the write side makes recv return 0 after the last byte, which ends the reader's
        // loop.
        c.CloseWrite();
        c.ReadUntilClosed();
    });
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuSeconds();
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    std::vector<char> buffer(block);
    Run run;
    for (;;) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        // A return of 0 means end of stream. A negative return also ends the loop, and main then
        // sees a byte count that does not match.
        if (n <= 0) {
            break;
        }
        run.bytes += static_cast<std::uint64_t>(n);
    }
    run.seconds = Seconds(std::chrono::steady_clock::now() - start);
    run.cpu = ThreadCpuSeconds() - cpuStart;
    ::close(fd);
    server.Finish();
    return run;
}

// The chunk reader alone: the same bytes fed from memory in pieces of 64 KiB, no socket.
Run OfflineRun(const std::string& stream, const std::string& file) {
    vidlark::download::RtmpClient client;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuSeconds();
    client.BeginOfflineForTests(vidlark::U16(file), "clip", nullptr, nullptr, nullptr);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(stream.data());
    // The last piece is whatever is left, which is less than 64 KiB; success is a result of 1, as
    // with Download.
    for (std::size_t offset = 0; offset < stream.size(); offset += 65536) {
        client.FeedForTests(bytes + offset, std::min<std::size_t>(65536, stream.size() - offset));
    }
    const int result = client.EndOfflineForTests();
    Run run{Seconds(std::chrono::steady_clock::now() - start), ThreadCpuSeconds() - cpuStart,
            stream.size()};
    if (result != 1) {
        std::fprintf(stderr, "offline parse failed: %s\n", vidlark::U8(client.ErrorText()).c_str());
        std::exit(1);
    }
    return run;
}

// Middle element of a sorted copy. For an even count it takes the upper of the two middle values;
// for example, 4 values give index 2.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // Arguments are the stream size in MiB (default 256), the number of timed runs (default 11),
    // and the file the client writes tags to (default /dev/null).
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 11;
    const std::string file = argc > 3 ? argv[3] : "/dev/null";
    const std::string stream = MakeStream(mib * 1024 * 1024);
    const double size = static_cast<double>(stream.size()) / (1024.0 * 1024.0);
    // Rate in MiB/s of wall time and CPU milliseconds per MiB of the receiving thread.
    struct Series {
        std::vector<double> rate, cpu;
        // Example: 256.1 MiB received in 0.5 s wall time and 0.2 s CPU adds a rate of 512.2 MiB/s
        // and a CPU cost of 0.781 ms per MiB.
        void Add(const Run& r, double mib) {
            rate.push_back(mib / r.seconds);
            cpu.push_back(r.cpu * 1000.0 / mib);
        }
    } client, plain8k, plain64k, offline;
    // The warm-up result is dropped, so the first run's figures stay out of the medians.
    ClientRun(stream, file);  // warm-up
    for (int i = 0; i < runs; ++i) {
        client.Add(ClientRun(stream, file), size);
        offline.Add(OfflineRun(stream, file), size);
        const Run p8 = PlainRun(stream, 8192);
        const Run p64 = PlainRun(stream, 65536);
        // Both plain reads must deliver every byte, or the bench stops with exit code 1 before
        // printing.
        if (p8.bytes != stream.size() || p64.bytes != stream.size()) {
            std::fprintf(stderr, "plain read got %llu of %zu bytes\n",
                         static_cast<unsigned long long>(p8.bytes), stream.size());
            return 1;
        }
        plain8k.Add(p8, size);
        plain64k.Add(p64, size);
    }
    const double c = Median(client.rate);
    const double cc = Median(client.cpu);
    std::printf("stream of %.1f MiB from a local unpaced server, median of %d runs, tags to %s\n",
                size, runs, file.c_str());
    std::printf("%-28s %8s %12s %11s %10s\n", "", "MiB/s", "rate ratio", "CPU ms/MiB", "CPU ratio");
    std::printf("%-28s %8.1f %12s %11.3f %10s\n", "RTMP client", c, "", cc, "");
    std::printf("%-28s %8.1f %12s %11.3f %10s\n", "chunk reader alone, memory",
                Median(offline.rate), "", Median(offline.cpu), "");
    for (const auto& [name, series] :
         {std::pair<const char*, const Series*>{"plain TCP read, 8 KiB reads", &plain8k},
          std::pair<const char*, const Series*>{"plain TCP read, 64 KiB reads", &plain64k}}) {
        const double rate = Median(series->rate);
        // cpu / cc is the plain read's CPU over the client's, so it too is above 1 when the client
        // spends less CPU per MiB.
        const double cpu = Median(series->cpu);
        // Ratios are the client's speed over the plain read's: above 1 means faster.
        std::printf("%-28s %8.1f %12.3f %11.3f %10.3f\n", name, rate, c / rate, cpu, cpu / cc);
    }
    return 0;
}
