// One meta-search page across the three fixture sites, from site scripts already in memory to
// a filled list: the search view's three workers run the scripts (the fixture answers from
// memory, no network) and their answers fill the view's real list (offscreen platform).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "browse/list_bench_fixtures.h"
#include "browse/search/SearchView.h"
#include "platform/msg/WindowMessage.h"

namespace {

using namespace vidlark;

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Reads hand back the default they are given and writes report success without keeping anything,
// so every run sees default settings.
class MemorySettings final : public videos::ISettingsStore {
public:
    int GetInt(std::u16string_view, std::u16string_view, int def) const override { return def; }
    bool WriteInt(std::u16string_view, std::u16string_view, int) override { return true; }
    std::u16string GetString(std::u16string_view, std::u16string_view,
                             std::u16string_view def) const override {
        return std::u16string(def);
    }
    bool WriteString(std::u16string_view, std::u16string_view, std::u16string_view) override {
        return true;
    }
};

// The three fixture sites as the catalog builds their scripts: prelude, then fixture.lua.
class FixtureSites final : public search::ISearchHost, public videos::ISiteLookup {
public:
    // Sites get ids 1, 2 and 3 in the order listed, the same ids SearchSites reports.
    FixtureSites() {
        const std::filesystem::path dir =
            std::filesystem::path(VIDLARK_SOURCE_DIR) / "tests" / "fixtures" / "catalog";
        const std::string shared = ReadFile(dir / "fixture.lua");
        const std::pair<const char*, const char16_t*> sites[] = {
            {"youtube", u"YouTube"}, {"google", u"Google Video"}, {"yahoo", u"Yahoo! Video"}};
        std::int32_t id = 1;
        for (const auto& [key, name] : sites) {
            // The newline keeps the last line of the site's file apart from the first line of
            // fixture.lua.
            const std::string text =
                ReadFile(dir / "sites" / (std::string(key) + ".lua")) + "\n" + shared;
            scripts_[id] = {name, std::vector<char>(text.begin(), text.end())};
            ++id;
        }
    }
    // Ignores its argument and returns all three fixture ids.
    std::optional<std::vector<std::int32_t>> SearchSites(std::vector<std::int32_t>&) override {
        return std::vector<std::int32_t>{1, 2, 3};
    }
    bool TakeSiteScript(std::int32_t siteId, std::u16string& name,
                        std::vector<std::uint8_t>& script, bool& initialize) override {
        // at() throws for an id other than 1 to 3.
        const auto& site = scripts_.at(siteId);
        name = site.first;
        // Each call copies the stored script, so every caller gets bytes of its own.
        script.assign(site.second.begin(), site.second.end());
        initialize = false;
        return true;
    }
    std::u16string UserAgent() override { return u"Bench/1.0"; }
    void* MainWindow() override { return nullptr; }
    std::optional<videos::SiteFacts> Site(std::uint32_t key) const override {
        const auto& site = scripts_.at(static_cast<std::int32_t>(key));
        // The script pointer refers to the vector kept in scripts_, so it stays valid only while
        // this object lives.
        return videos::SiteFacts{site.first, u"", u"", &site.second, 0, 0};
    }

private:
    std::map<std::int32_t, std::pair<std::u16string, std::vector<char>>> scripts_;
};

// Page 1 takes 10 results from each of the first two sites and 4 from the third.
void BM_MetaSearchPageAcrossThreeSites(benchmark::State& state) {
    bench::OffscreenApp();
    MemorySettings settings;
    FixtureSites sites;
    // The same object serves as both the search host and the site lookup.
    CSearchView view(settings, sites, sites, {});
    view.resize(1000, 700);
    // With the page sizes above, this query fills 10 + 10 + 4 = 24 rows, the count the wait loop
    // below expects.
    const std::u16string text = u"bench youtube=10 google=10 yahoo=100";
    for (auto _ : state) {
        view.StartSearch(text);
        // Pumping messages on this thread lets the workers' answers reach the list; the loop ends
        // only when the search is idle and all 24 rows are in.
        while (view.logic().busy() || view.list().GetItemCount() != 24) {
            msg::PumpMessages();
            std::this_thread::yield();
        }
    }
    // Row 23 is the last of the 24, and its column 3 must name the third site.
    if (view.list().GetCellText(23, 3) != u"Yahoo! Video")
        state.SkipWithError("the page did not reach the third site");
}
// Real time is reported because the scripts run on worker threads, not on the timing thread.
BENCHMARK(BM_MetaSearchPageAcrossThreeSites)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
