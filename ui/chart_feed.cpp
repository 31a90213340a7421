#include "ui/chart_feed.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <memory>

#include "chart/time.h"
#include "decode/records.h"
#include "decode/taf.h"

namespace decode = solmara::decode;

ChartFeed::ChartFeed() : worker_([this](std::stop_token stop) { work(stop); }) {}

ChartFeed::~ChartFeed() {
    worker_.request_stop();
    wake_.notify_all();
}

void ChartFeed::reset(const decode::DateTime& reference) {
    {
        std::lock_guard lock(mutex_);
        queue_.clear();  // text of the result being forgotten
        queue_.push_back({reference, {}});
    }
    wake_.notify_all();
}

void ChartFeed::feed(std::string text) {
    if (text.empty()) return;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({std::nullopt, std::move(text)});
    }
    wake_.notify_all();
}

void ChartFeed::finish() {
    feed("\n");
}

void ChartFeed::fetched(std::optional<std::int64_t> until) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({std::nullopt, {}, until});
    }
    wake_.notify_all();
}

bool ChartFeed::idle() const {
    std::lock_guard lock(mutex_);
    return queue_.empty() && !busy_;
}

ChartFeed::View ChartFeed::view(const std::string& locality,
                                const std::optional<solmara::chart::Period>& period,
                                solmara::chart::View view,
                                solmara::chart::RoseFilter filter) const {
    namespace chart = solmara::chart;
    View v;
    // The scene is made here, under the lock, so that a year of reports is
    // read where it lies rather than copied.
    std::lock_guard lock(mutex_);
    v.version = version_.load();
    for (const auto& l : reports_.localities()) v.names.push_back(l.name);
    const chart::Period p = covered(period);
    chart::SceneOptions options{.roseFilter = filter, .taf = reports_.tafHours(locality)};
    if (fetchedUntil_) options.fetchedHours = *fetchedUntil_ - p.first;
    v.scene = chart::makeScene(reports_.localities(), locality, p, view, options);
    return v;
}

solmara::chart::Period ChartFeed::covered(
    const std::optional<solmara::chart::Period>& period) const {
    std::optional<solmara::chart::Period> span = solmara::chart::dataSpan(reports_);
    if (period && span && span->first < period->first + period->hours &&
        period->first < span->first + span->hours)
        span = period;
    return span.value_or(solmara::chart::Period{});
}

ChartFeed::Verification ChartFeed::verification(
    const std::string& locality, const std::optional<solmara::chart::Period>& period) const {
    namespace chart = solmara::chart;
    namespace verify = solmara::verify;
    Verification v;
    std::unique_lock lock(mutex_);
    v.version = version_.load();
    for (const auto& l : reports_.localities()) v.names.push_back(l.name);
    for (const verify::Taf& t : tafs_)
        if (std::find(v.names.begin(), v.names.end(), t.localidade) == v.names.end())
            v.names.push_back(t.localidade);
    const chart::Period p = covered(period);
    const verify::Period hours{chart::civilHour(p.first),
                               chart::civilHour(p.first + std::max<std::int64_t>(p.hours, 1) - 1)};
    // Only the locality's TAFs and reports take part (the pairing is per
    // aerodrome), verified after the lock is let go, so that the reader is
    // not held while the GTK thread works.
    const bool anyTaf = !tafs_.empty();
    std::vector<verify::Taf> tafs;
    std::vector<verify::Report> reports;
    for (const verify::Taf& t : tafs_)
        if (t.localidade == locality) tafs.push_back(t);
    for (const verify::Report& r : verifyReports_)
        if (r.localidade == locality) reports.push_back(r);
    lock.unlock();
    const std::vector<verify::HourResult> results = verify::verifyTafs(tafs, reports, hours);
    v.chart = chart::verificationChart(results, locality, hours, !reports.empty(),
                                       verify::allHoursLines(results, locality), anyTaf);
    return v;
}

void ChartFeed::stage(const decode::Decoded& d) {
    reports_.add(d);
    if (d.columns.tipo == "TAF") {
        const decode::DateTime reference = d.issued      ? *d.issued
                                           : d.validFrom ? *d.validFrom
                                                         : decode::DateTime{};
        if (auto t = solmara::verify::tafOf(decode::decodeTaf(d.columns.mensagem, d, reference)))
            stagedTafs_.push_back(std::move(*t));
    } else if (auto r = solmara::verify::reportOf(d)) {
        stagedReports_.push_back(std::move(*r));
    }
}

void ChartFeed::commit() {
    reports_.commit();
    for (auto& t : stagedTafs_) tafs_.push_back(std::move(t));
    for (auto& r : stagedReports_) verifyReports_.push_back(std::move(r));
    stagedTafs_.clear();
    stagedReports_.clear();
}

void ChartFeed::work(std::stop_token stop) {
    // Reading never competes with the GTK thread: it runs when a core is free.
    const sched_param idle{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
    std::unique_ptr<decode::RecordStream> stream;
    std::string lines, ignored;
    for (;;) {
        Piece piece;
        {
            std::unique_lock lock(mutex_);
            busy_ = false;
            if (!wake_.wait(lock, stop, [this] { return !queue_.empty(); })) return;
            piece = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
            if (piece.reset) {
                reports_.clear();
                tafs_.clear();
                verifyReports_.clear();
                stagedTafs_.clear();
                stagedReports_.clear();
                fetchedUntil_.reset();
                ++version_;
            }
            if (piece.fetched) {
                fetchedUntil_ = *piece.fetched;
                ++version_;
                continue;
            }
        }
        if (piece.reset) {
            stream = std::make_unique<decode::RecordStream>(
                decode::Format::Text, *piece.reset, /*rolling=*/true,
                [this](const decode::Decoded& d) { stage(d); });
            continue;
        }
        if (!stream) continue;
        // Decoded outside the lock: only this thread touches what add()
        // stages; readers see the reports once committed.
        lines = std::move(piece.text);
        std::replace(lines.begin(), lines.end(), '\r', '\n');
        ignored.clear();
        stream->feed(lines, ignored);
        std::lock_guard lock(mutex_);
        commit();
        ++version_;
    }
}
