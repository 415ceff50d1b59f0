#pragma once
// The later start's side of the single-instance check, with nothing but the C library and Qt's
// logging: finding the user's private runtime folder and handing over to the instance that
// listens there. The small launcher that the user starts runs it before the program itself is
// loaded, so a second start costs only a few milliseconds.
#include <QLoggingCategory>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace vidlark {

Q_DECLARE_LOGGING_CATEGORY(lcInstance)

inline constexpr char kInstanceName[] = "Vidlark";
// The running instance's socket is named with this after the instance name.
inline constexpr char kInstanceSocketSuffix[] = "_CInstanceChecker_MMF";
// The lock an instance holds from the start of its closing to its end, named with this after
// the instance name.
inline constexpr char kInstanceClosingSuffix[] = ".closing";
// What a later start writes, and what the running instance answers once its window is in front.
inline constexpr char kInstanceRequest[] = "show\n";
inline constexpr char kInstanceAnswer[] = "shown\n";
// Both are one short line; anything longer is not ours.
inline constexpr std::size_t kMaxInstanceLine = 64;

// $XDG_RUNTIME_DIR when it is an absolute path to a folder of this user that nobody else can
// enter; none otherwise.
std::optional<std::filesystem::path> PrivateRuntimeFolder();

// Where instances meet when there is no private runtime folder: this folder in the user's
// cache folder ($XDG_CACHE_HOME, else ~/.cache).
inline constexpr char kInstanceCacheFolder[] = "vidlark-instance";

// Where the instances of this user meet: the private runtime folder, else kInstanceCacheFolder
// in the first cache folder where it is, or can be made, a folder of this user that nobody else
// can enter (made with mode 0700). None when there is neither.
std::optional<std::filesystem::path> InstanceFolder();

// How long a later start waits for the running instance's answer: 30000 ms, or
// VIDLARK_INSTANCE_ANSWER_MS when that holds a positive number (tests shorten it).
int InstanceAnswerLimitMs();

// The socket a running instance of `instanceName` listens on, in `folder`.
std::filesystem::path InstanceSocketPath(const std::filesystem::path& folder,
                                         const std::string& instanceName);

enum class HandOver { None, Answered, NoAnswer };

// True when an instance accepts a connection on `socket` within `limitMs`.
bool InstanceListens(const std::filesystem::path& socket, int limitMs);
// Asks the instance listening on `socket` to bring its window to the front and waits for its
// answer, `limitMs` in all. None: nobody listens; NoAnswer: it did not answer in time.
HandOver HandOverToInstance(const std::filesystem::path& socket, int limitMs);

}  // namespace vidlark
