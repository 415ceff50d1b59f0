// The RTMP client's texts come from the language file, with values put in as plain text.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>
#include <atomic>
#include <map>
#include <string>

#include "common/utf.h"
#include "download/rtmp/RtmpClient.h"
#include "download/rtmp_support.h"
#include "support/temp_dir.h"

using vidlark::download::RtmpClient;
using namespace vidlark::test::rtmp;

namespace {

// A language file held in memory: RtmpClient texts only.
class Translations : public QTranslator {
public:
    // Holds source text to translation pairs; only an exact match of the source text is
    // translated.
    explicit Translations(std::map<std::string, std::string> texts) : texts_(std::move(texts)) {}
    // Reports content even though no .qm file was loaded.
    bool isEmpty() const override { return false; }
    // A null QString means no translation, so Qt falls back to the source text; every context
    // other than RtmpClient gets that fallback.
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (std::string(context) != "RtmpClient") {
            return {};
        }
        const auto it = texts_.find(source);
        return it == texts_.end() ? QString() : QString::fromStdString(it->second);
    }

private:
    std::map<std::string, std::string> texts_;
};

TEST(RtmpLanguage, TextsAreTranslatedAndValuesPutInAsPlainText) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    // installTranslator needs a QCoreApplication, and argc is taken by reference, so it must
    // outlive the app.
    QCoreApplication app(argc, argv);
    // Printf directives in a translation must stay text: the language file is outside input.
    Translations translations({
        {"RTMP Stream: %ld Kb", "Strom %n%s: %ld KB (%ld)"},
        {"Cancel by user", "Abgebrochen %s%n"},
        {"Can not create file:[%s]", "%n Datei [%s] %s nicht anlegbar %ld"},
    });
    ASSERT_TRUE(QCoreApplication::installTranslator(&translations));

    vidlark::test::TempDir dir;
    RecordingSink sink;
    std::atomic<int> cancel{0};
    {
        RtmpClient client;
        // In offline mode the client takes fed bytes instead of a socket, and the sink records its
        // progress texts.
        client.BeginOfflineForTests((dir / "out.flv").u16string(), "clip", &sink, nullptr, &cancel);
        const std::string audio = Pattern(2000, 'a');
        // One 2000-byte audio message (type 8) on chunk stream 4, message stream 1, timestamp 0.
        const std::string messages = Message(4, 8, 0, 1, audio);
        client.FeedForTests(reinterpret_cast<const std::uint8_t*>(messages.data()),
                            messages.size());
        // The flag is raised between the two feeds, so the first message is written and the second
        // meets the cancel.
        cancel = 1;
        client.FeedForTests(reinterpret_cast<const std::uint8_t*>(messages.data()),
                            messages.size());
        EXPECT_EQ(client.ErrorText(), u"Abgebrochen %s%n");
        ASSERT_FALSE(sink.Texts().empty());
        // Only the %ld that matches the source's own directive gets the kilobyte count, 1 here;
        // %n, %s and the second %ld stay as written.
        EXPECT_EQ(sink.Texts().front(), u"Strom %n%s: 1 KB (%ld)");
    }
    {
        RtmpClient client;
        // The directory missing is never created, so the file cannot be opened.
        const std::u16string path = (dir / "missing" / "out.flv").u16string();
        client.BeginOfflineForTests(path, "clip", nullptr, nullptr, nullptr);
        const std::string messages = Message(4, 8, 0, 1, "audio");
        client.FeedForTests(reinterpret_cast<const std::uint8_t*>(messages.data()),
                            messages.size());
        // The first %s, matching the source's [%s], receives the path; %n, the second %s and %ld
        // remain text.
        EXPECT_EQ(client.ErrorText(), u"%n Datei [" + path + u"] %s nicht anlegbar %ld");
    }
    QCoreApplication::removeTranslator(&translations);
}

}  // namespace
