#pragma once
// Stand-ins around the meta search logic: sites chosen for searching and a worker that answers
// from a table of sites (their totals and how many entries one answer gives at most).
#include <algorithm>
#include <deque>
#include <set>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browse/search/SearchViewLogic.h"
#include "common/utf.h"

namespace vidlark::test::search {

using namespace vidlark::search;

struct FakeSite {
    std::int32_t total = 0;
    std::int32_t most = 1000;  // entries one answer gives at most
};

struct AskedRange {
    std::int32_t siteId, start, count;
    bool operator==(const AskedRange&) const = default;
};

class FakeSearchHost final : public ISearchHost {
public:
    std::optional<std::vector<std::int32_t>> SearchSites(
        std::vector<std::int32_t>& partial) override {
        partial = ids;
        if (databaseError)
            return std::nullopt;
        return ids;
    }
    bool TakeSiteScript(std::int32_t siteId, std::u16string& name,
                        std::vector<std::uint8_t>& script, bool& initialize) override {
        name = u"Site " + Utf8ToUtf16(std::to_string(siteId));
        script = {'-', '-'};
        initialize = initialized.insert(siteId).second;
        return true;
    }
    std::u16string UserAgent() override { return u"agent"; }
    void* MainWindow() override { return nullptr; }

    std::vector<std::int32_t> ids;
    bool databaseError = false;
    std::set<std::int32_t> initialized;
};

// Answers each request from `sites` (keyed by site id). In deferred mode the answer is made
// only when the request is waited for or `Finish` is called; announcements wait in `pending`
// until `Deliver`, as posted messages wait for the message loop.
class FakeRunner final : public ISearchRunner {
public:
    bool Start(std::shared_ptr<SEARCHARG> request) override {
        if (refuse)
            return false;
        asked.push_back({request->siteId, request->start, request->count});
        arguments.push_back(request->argument);
        initializeFlags.push_back(request->initialize);
        running = request;
        if (!deferred)
            Finish();
        return true;
    }
    void Wait() override { Finish(); }
    bool Running() const override { return running != nullptr; }

    void Finish() {
        if (!running)
            return;
        const auto request = std::move(running);
        running.reset();
        const FakeSite& site = sites.at(request->siteId);
        script::VideoPage& page = request->answer;
        page.total = site.total;
        page.newExt = u"next " + Utf8ToUtf16(std::to_string(request->siteId));
        const std::int32_t end =
            std::min({request->start + request->count, site.total, request->start + site.most});
        for (std::int32_t i = request->start; i < end; ++i) {
            vidlark::XVIDEOINFO& v = page.videos.emplace_back();
            v.index = i;
            v.title = Name(request->siteId, i);
            v.url = u"http://127.0.0.1/watch/" + v.title;
            v.vurl = u"http://127.0.0.1/player/" + v.title;
            v.duration = u"61";
            v.views = u"n/a";
            v.rating = u"2.5";
        }
        request->finished.store(1);
        if (!request->stop.load())
            pending.push_back(request->serial);
    }
    void Deliver(SearchViewLogic& logic) {
        while (!pending.empty()) {
            const std::uint64_t serial = pending.front();
            pending.pop_front();
            logic.OnSearchResultsReady(serial);
        }
    }
    static std::u16string Name(std::int32_t siteId, std::int32_t index) {
        return u"s" + Utf8ToUtf16(std::to_string(siteId)) + u"-" +
               Utf8ToUtf16(std::to_string(index));
    }

    std::map<std::int32_t, FakeSite> sites;
    bool deferred = false;
    bool refuse = false;
    std::shared_ptr<SEARCHARG> running;
    std::deque<std::uint64_t> pending;
    std::vector<AskedRange> asked;
    std::vector<std::u16string> arguments;
    std::vector<int> initializeFlags;  // as the requests carried them
};

}  // namespace vidlark::test::search
