#pragma once
// Helpers of the explorer tests: the fixture site catalog, site scripts, and a window that
// records the messages it receives.
#include <QObject>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/messages.h"

namespace vidlark::test {

// The fixture site catalog that the build makes (tests/fixtures/catalog).
std::filesystem::path FixtureCatalogPath();
// A copy of it in `folder`, named as the program names it; returns the copy's path.
std::filesystem::path CopyFixtureCatalog(const std::filesystem::path& folder);
// The descrambled script of a site row of a catalog file.
std::vector<std::uint8_t> SiteScript(const std::filesystem::path& catalog, std::uint32_t siteId);
std::vector<std::uint8_t> Bytes(std::string_view text);

struct RecordedMessage {
    unsigned message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// Stands for the main window: keeps every window message it is given.
class MessageRecorder : public QObject {
public:
    std::vector<RecordedMessage> messages;
    // Runs inside the handler, as the main window's handler would.
    std::function<void(const RecordedMessage&)> onMessage;

    std::size_t Count(unsigned message) const;

protected:
    bool event(QEvent* e) override;
};

// Pumps events until `done` holds or about five seconds have passed.
bool PumpUntil(const std::function<bool()>& done);
// Pumps events for `ms` milliseconds.
void PumpFor(int ms);

}  // namespace vidlark::test
