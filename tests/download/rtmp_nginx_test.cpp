// The RTMP client against nginx with its RTMP module on 127.0.0.1:1935, the client's fixed port,
// playing FLV files that ffmpeg makes for the run. Every test of this program holds the ctest
// lock of port 1935.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "common/utf.h"
#include "download/rtmp/RtmpClient.h"
#include "download/rtmp_support.h"
#include "support/temp_dir.h"
#include "support/test_bytes.h"

// POSIX headers leave environ undeclared; posix_spawnp passes it on, so nginx inherits the test's
// environment.
extern char** environ;

using vidlark::download::RtmpClient;
using namespace vidlark::test::rtmp;
namespace fs = std::filesystem;

namespace {

// Also used as a media file name: SetUpTestSuite copies clip.flv to it.
const std::string kLongName(180, 'c');

// Wraps the path in single quotes, so a temporary path with spaces stays one shell word.
std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// True only when /bin/sh reports exit status 0.
bool Shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// The second server's port, with a chunk size above a receive's bytes.
constexpr std::uint16_t kLargeChunkPort = 1936;

// Whether process `pid` holds the listening socket of 127.0.0.1:`port`, so the tests never talk
// to an nginx of another run.
bool ListensOn(pid_t pid, std::uint16_t port) {
    // /proc/net/tcp lists local addresses as a little-endian hex IP and a hex port; for port 1935
    // this gives 0100007F:078F.
    char wanted[16];
    std::snprintf(wanted, sizeof(wanted), "0100007F:%04X", static_cast<unsigned>(port));
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::string inode;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, node;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
            timeout >> node;
        // State 0A marks a listening socket; if several lines match, the inode of the last one
        // wins.
        if (local == wanted && state == "0A") {
            inode = node;
        }
    }
    // Nothing at all listens on the port, whoever would own it.
    if (inode.empty()) {
        return false;
    }
    std::error_code ec;
    // A missing fd directory leaves the iterator at its end through ec, so the result is false.
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        // Each socket descriptor is a symlink to socket:[inode].
        if (fs::read_symlink(fd.path(), ec).string() == "socket:[" + inode + "]") {
            return true;
        }
    }
    return false;
}

// ffprobe's packet count per stream type; `problems` gets what ffprobe reports on stderr.
std::map<std::string, int> CountPackets(const fs::path& file, const fs::path& errors,
                                        std::string* problems) {
    std::map<std::string, int> counts;
    // Each output line is codec_type,count, such as video,75; stderr goes to the errors file,
    // which is read into problems.
    const std::string command =
        "ffprobe -v error -count_packets -show_entries stream=codec_type,nb_read_packets "
        "-of csv=p=0 " +
        Quoted(file) + " 2>" + Quoted(errors);
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        *problems = "cannot run ffprobe";
        return counts;
    }
    char line[256];
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        std::string text(line);
        const auto comma = text.find(',');
        if (comma != std::string::npos) {
            // Counts of several streams of one type add up in one entry.
            counts[text.substr(0, comma)] += std::atoi(text.c_str() + comma + 1);
        }
    }
    // problems is overwritten on each call, so a second call replaces the report of the first.
    const int status = ::pclose(pipe);
    *problems = vidlark::test::FileBytes(errors);
    if (status != 0) {
        *problems += " (ffprobe exit status " + std::to_string(status) + ")";
    }
    return counts;
}

// Every packet's stream type and size, in file order, as ffprobe reads them.
std::string PacketSizes(const fs::path& file) {
    std::string sizes;
    // stderr is merged into the result, so any ffprobe message also shows up when two listings are
    // compared.
    FILE* pipe = ::popen(("ffprobe -v error -show_entries packet=codec_type,size -of csv=p=0 " +
                          Quoted(file) + " 2>&1")
                             .c_str(),
                         "r");
    if (pipe == nullptr) {
        return "cannot run ffprobe";
    }
    char line[256];
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        sizes += line;
    }
    ::pclose(pipe);
    return sizes;
}

class NginxRtmp : public ::testing::Test {
protected:
    // Runs once for all tests: it makes the media, writes the config, then starts nginx; an ASSERT
    // failure here fails every test of the suite.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<vidlark::test::TempDir>();
        const fs::path media = *dir_ / "media";
        fs::create_directories(media);
        fs::create_directories(*dir_ / "logs");
        const std::string sources =
            "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi "
            "-i sine=frequency=440:sample_rate=44100 -t 3 ";
        // 3 seconds at 25 fps gives about 75 video frames, above the 50 the first test requires.
        ASSERT_TRUE(Shell(sources + "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac " +
                          Quoted(media / "clip.flv")));
        ASSERT_TRUE(Shell(sources + "-c:v flv1 -c:a libmp3lame -ar 44100 " +
                          Quoted(media / "clip_mp3.flv")));
        // The same streams under the long name, so its source counts equal those of clip.flv.
        fs::copy_file(media / "clip.flv", media / (kLongName + ".flv"));
        // 1080p with static noise: keyframes of about 620,000 bytes, one message each.
        ASSERT_TRUE(
            Shell("ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -f lavfi "
                  "-i sine=frequency=440:sample_rate=44100 -t 2 "
                  "-vf noise=alls=10:all_seed=7 -c:v libx264 -preset ultrafast -qp 26 "
                  "-g 20 -threads 1 -pix_fmt yuv420p -c:a aac " +
                  Quoted(media / "large.flv")));

        const fs::path conf = *dir_ / "nginx.conf";
        // Foreground, single process, so pid_ is nginx itself and SIGTERM plus waitpid end it;
        // both servers play the same media directory under one application.
        std::ofstream(conf) << "daemon off;\n"
                               "master_process off;\n"
                               "pid "
                            << (*dir_ / "nginx.pid").string()
                            << ";\n"
                               "error_log "
                            << (*dir_ / "logs" / "error.log").string()
                            << ";\n"
                               "load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;\n"
                               "events { worker_connections 64; }\n"
                               "rtmp {\n"
                               " server { listen 127.0.0.1:1935; chunk_size 4096;\n"
                               "  application DidovaZirod { play "
                            << media.string()
                            << "; } }\n"
                               " server { listen 127.0.0.1:"
                            << kLargeChunkPort
                            << "; chunk_size 65536;\n"
                               "  application DidovaZirod { play "
                            << media.string() << "; } }\n}\n";
        // Another run may hold the port for a while: wait for it rather than fail.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // Each round gives nginx 100 polls of 50 ms, 5 seconds in all, to listen on both ports,
        // then stops it and waits half a second before the next try.
        while (std::chrono::steady_clock::now() < deadline) {
            StartNginx(conf);
            for (int i = 0; i < 100 && pid_ > 0; ++i) {
                int status = 0;
                // Reaped here, so StopNginx never signals a dead pid.
                if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                    pid_ = 0;  // it could not listen
                    break;
                }
                // Both ports must be held by this very process before any test runs.
                if (ListensOn(pid_, RtmpClient::kPort) && ListensOn(pid_, kLargeChunkPort)) {
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            StopNginx();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        // Reached after 120 seconds of failed starts.
        FAIL() << "nginx did not start on 127.0.0.1:1935: "
               << vidlark::test::FileBytes(*dir_ / "logs" / "error.log");
    }

    static void TearDownTestSuite() {
        StopNginx();
        dir_.reset();
    }

    static void StartNginx(const fs::path& conf) {
        // -p sets nginx's prefix to the temporary directory; -e sends startup errors to the same
        // log the config names.
        const std::string prefix = dir_->path().string() + "/";
        const std::string errorLog = (*dir_ / "logs" / "error.log").string();
        const std::string confPath = conf.string();
        const char* argv[] = {"nginx",          "-p", prefix.c_str(),   "-e",
                              errorLog.c_str(), "-c", confPath.c_str(), nullptr};
        pid_t pid = 0;
        // A failed spawn leaves pid_ unchanged; after StopNginx that is 0, which skips the wait
        // loop.
        if (::posix_spawnp(&pid, "nginx", nullptr, nullptr, const_cast<char**>(argv), environ) ==
            0) {
            pid_ = pid;
        }
    }

    static void StopNginx() {
        // SIGTERM, then a blocking waitpid, so the process has exited and its ports are closed
        // before the next start.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
    }

    struct Result {
        int result = -1;
        std::string error;
        std::vector<std::u16string> texts;
    };

    // Each call writes to this test's own out.flv; stop and cancel stay 0, so the stream runs to
    // its end.
    Result Download(const std::string& address, std::uint16_t port = RtmpClient::kPort) {
        RtmpClient client;
        // Points the client at either nginx server; the address itself carries no port.
        client.SetPortForTests(port);
        RecordingSink sink;
        std::atomic<int> stop{0};
        std::atomic<int> cancel{0};
        Result r;
        r.result = client.Download(address, "", out.u16string(), &sink, &stop, &cancel);
        // ErrorText is UTF-16; U8 makes it comparable with plain string literals.
        r.error = vidlark::U8(client.ErrorText());
        r.texts = sink.Texts();
        return r;
    }

    static std::unique_ptr<vidlark::test::TempDir> dir_;
    static pid_t pid_;
    vidlark::test::TempDir work;
    // gtest makes a new fixture for each test, so a file from an earlier test never counts as this
    // one's output.
    fs::path out = work / "out.flv";
};

std::unique_ptr<vidlark::test::TempDir> NginxRtmp::dir_;
pid_t NginxRtmp::pid_ = 0;

TEST_F(NginxRtmp, RecordedStreamsMatchTheirSource) {
    // h264/aac, flv1/mp3, and a play path too long for one chunk of the default size.
    for (const std::string name : {"clip", "clip_mp3", kLongName.c_str()}) {
        // The long name is cut to 20 characters to keep failure messages short.
        SCOPED_TRACE(name.substr(0, 20));
        // The name after the application matches a file in media, without .flv.
        const Result r = Download("rtmp://127.0.0.1/DidovaZirod|" + name);
        ASSERT_EQ(r.result, 1) << r.error;
        EXPECT_EQ(r.error, "");
        std::string problems;
        const auto got = CountPackets(out, work / "probe.txt", &problems);
        EXPECT_EQ(problems, "");
        // The same probe file and problems string are reused here, so the problems check above
        // covers only the recorded file.
        const auto source =
            CountPackets(*dir_ / "media" / (name + ".flv"), work / "probe.txt", &problems);
        ASSERT_GT(source.at("video"), 50);
        ASSERT_GT(source.at("audio"), 50);
        // Equal maps mean every packet of each stream type made it into the recording.
        EXPECT_EQ(got, source);
        ASSERT_FALSE(r.texts.empty());
        // The final progress text gives the finished file in whole kilobytes; for example,
        // 1,500,000 bytes gives 1464 Kb.
        EXPECT_EQ(
            r.texts.back(),
            u"RTMP Stream: " + vidlark::U16(std::to_string(fs::file_size(out) / 1024)) + u" Kb");
        const FlvContents flv = ReadFlv(out);
        EXPECT_EQ(flv.problem, "");
    }
}

// nginx sends each tag as one message, keyframes of 1080p video included, at its chunk size.
TEST_F(NginxRtmp, LargeKeyframesArriveWholeAtEveryChunkSize) {
    const fs::path source = *dir_ / "media" / "large.flv";
    // Lines of the form type,size, in file order.
    const std::string sourcePackets = PacketSizes(source);
    std::size_t largest = 0;
    // Each video, prefix is followed by a size, which stoul reads up to the newline.
    for (std::size_t pos = 0; (pos = sourcePackets.find("video,", pos)) != std::string::npos;) {
        pos += 6;
        largest = std::max<std::size_t>(largest, std::stoul(sourcePackets.substr(pos)));
    }
    // Over 512 KiB, a keyframe spans at least 129 chunks of 4096 bytes and 9 of 65536 bytes.
    ASSERT_GT(largest, 512u * 1024);
    for (const std::uint16_t port : {RtmpClient::kPort, kLargeChunkPort}) {
        SCOPED_TRACE(port == RtmpClient::kPort ? "chunk size 4096" : "chunk size 65536");
        const Result r = Download("rtmp://127.0.0.1/DidovaZirod|large", port);
        ASSERT_EQ(r.result, 1) << r.error;
        // EXPECT_TRUE on == keeps the long listings out of the failure output; equal listings mean
        // every packet kept its size and place.
        EXPECT_TRUE(PacketSizes(out) == sourcePackets);
        EXPECT_EQ(ReadFlv(out).problem, "");
    }
}

TEST_F(NginxRtmp, StopOrCancelEndsTheStreamAtTheNextMessage) {
    // 0 raises the stop flag and 1 the cancel flag; both must end the download the same way.
    for (const int which : {0, 1}) {
        SCOPED_TRACE(which == 0 ? "stop" : "cancel");
        RtmpClient client;
        RecordingSink sink;
        std::atomic<int> flags[2] = {0, 0};
        // Raised from the client's first progress report, so the stream is surely under way.
        sink.onText = [&flags, which] { flags[which] = 1; };
        // flags[0] is passed as stop and flags[1] as cancel.
        const int result = client.Download("rtmp://127.0.0.1/DidovaZirod|clip", "", out.u16string(),
                                           &sink, &flags[0], &flags[1]);
        // 0 marks a download that did not finish; with no translator installed, the error text is
        // the source text itself.
        EXPECT_EQ(result, 0);
        EXPECT_EQ(vidlark::U8(client.ErrorText()), "Cancel by user");
        // The partial file stays, closed, with the tags written before the flag was seen.
        const FlvContents flv = ReadFlv(out);
        EXPECT_EQ(flv.problem, "");
        EXPECT_GE(flv.tags.size(), 1u);
        // The clip holds well over 100 tags, so fewer than 20 shows that the flag ended the stream
        // early.
        EXPECT_LT(flv.tags.size(), 20u);
    }
}

TEST_F(NginxRtmp, AddressesThatCannotPlayFail) {
    const std::pair<std::string, std::string> cases[] = {
        // nginx answers StreamNotFound and keeps the connection open.
        {"rtmp://127.0.0.1/DidovaZirod|no_such_clip", "Failed to play stream."},
        // The server would answer on 127.0.0.1, but a host name is never looked up.
        {"rtmp://localhost/DidovaZirod|clip",
         "Error at socket(): " + std::to_string(EADDRNOTAVAIL) + "\n"},
    };
    for (const auto& [address, error] : cases) {
        SCOPED_TRACE(address);
        const Result r = Download(address);
        // Result 0 and no out.flv: a failure before playing leaves no file behind.
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.error, error);
        EXPECT_FALSE(fs::exists(out));
    }
}

}  // namespace
