/*
 * Test helpers that locate the fixture site catalog, copy it into a test folder and read a site's
 * descrambled script from a catalog file. MessageRecorder keeps each window message delivered to
 * it as a Qt event, and can hand it to a callback. PumpUntil and PumpFor run the platform message
 * pump in one-millisecond steps, so that workers' posted messages reach the recorder.
 */
#include "browse/explorer_fixtures.h"

#include <QCoreApplication>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "common/script_blob.h"
#include "platform/db/CppSQDove3.h"
#include "platform/msg/WindowMessage.h"
#include "support/temp_dir.h"

namespace vidlark::test {

std::filesystem::path FixtureCatalogPath() {
    // The catalog sits in a "fixtures" folder beside the binary folder, not inside it.
    return BinDir().parent_path() / "fixtures" / "Kestos.qzd";
}

std::filesystem::path CopyFixtureCatalog(const std::filesystem::path& folder) {
    const auto copy = folder / "Kestos.qzd";
    // With default copy options this throws if `copy` already exists, so each folder can take only
    // one copy.
    std::filesystem::copy_file(FixtureCatalogPath(), copy);
    return copy;
}

std::vector<std::uint8_t> SiteScript(const std::filesystem::path& catalog, std::uint32_t siteId) {
    CppSQDove3DB db;
    db.open(catalog);
    CppSQDove3Query q =
        db.execQuery("select run from t_site where rowid=" + std::to_string(siteId));
    if (q.eof()) {
        throw std::runtime_error("no such site");
    }
    // A site with no row fails with "no such site"; a blob that does not descramble fails with
    // "bad script blob". Neither case returns an empty script.
    auto script = DescrambleScript(q.getBlobField(0));
    if (!script) {
        throw std::runtime_error("bad script blob");
    }
    return *script;
}

std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

std::size_t MessageRecorder::Count(unsigned message) const {
    std::size_t n = 0;
    for (const RecordedMessage& m : messages) {
        // The comparison is a bool, which adds one for each match and zero otherwise.
        n += m.message == message;
    }
    return n;
}

bool MessageRecorder::event(QEvent* e) {
    if (auto* m = msg::AsWindowMessage(e)) {
        messages.push_back({m->message(), m->wParam, m->lParam});
        if (onMessage) {
            onMessage(messages.back());
        }
        // Returning true marks the window message as handled; other events go to QObject's own
        // handling.
        return true;
    }
    return QObject::event(e);
}

bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // `done` is checked before any pumping, so a condition that already holds returns true at
    // once.
    while (!done()) {
        // Reaching the deadline returns false rather than failing the test, so the caller decides
        // with ASSERT_TRUE or EXPECT_TRUE.
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        msg::PumpMessages();
        // The short sleep keeps the loop from spinning a core while the workers run.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void PumpFor(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        msg::PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace vidlark::test
