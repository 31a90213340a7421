#include "ui/chart_feed.h"

#include <sys/resource.h>
#include <unistd.h>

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
    return queue_.empty() && !busy_ && !asked_;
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
    const std::string& locality, const std::optional<solmara::chart::Period>& period) {
    Verification v;
    {
        std::lock_guard lock(mutex_);
        for (const auto& l : reports_.localities()) v.names.push_back(l.name);
        for (const solmara::verify::Taf& t : tafs_)
            if (std::find(v.names.begin(), v.names.end(), t.localidade) == v.names.end())
                v.names.push_back(t.localidade);
        const VerificationAsk ask{locality, period, version_.load()};
        v.ready = madeFor_ == ask;
        if (!v.ready) asked_ = ask;
        v.chart = made_;
        v.version = version();
    }
    if (!v.ready) wake_.notify_all();
    return v;
}

void ChartFeed::verifyAsked() {
    namespace chart = solmara::chart;
    namespace verify = solmara::verify;
    // Only the locality's TAFs and reports take part (the pairing is per
    // aerodrome); they are verified outside the lock, so that neither the
    // GTK thread nor a reader waits on it. Only this thread changes them.
    VerificationAsk ask;
    verify::Period hours;
    bool anyTaf = false;
    std::vector<verify::Taf> tafs;
    std::vector<verify::Report> reports;
    {
        std::lock_guard lock(mutex_);
        if (!asked_) return;
        ask = std::move(*asked_);
        asked_.reset();
        // Made of the reports as they now stand, which may be more than
        // when it was asked for.
        ask.reports = version_.load();
        const chart::Period p = covered(ask.period);
        hours = {chart::civilHour(p.first),
                 chart::civilHour(p.first + std::max<std::int64_t>(p.hours, 1) - 1)};
        anyTaf = !tafs_.empty();
        for (const verify::Taf& t : tafs_)
            if (t.localidade == ask.locality) tafs.push_back(t);
        for (const verify::Report& r : verifyReports_)
            if (r.localidade == ask.locality) reports.push_back(r);
    }
    const std::vector<verify::HourResult> results = verify::verifyTafs(tafs, reports, hours);
    chart::VerificationChart made =
        chart::verificationChart(results, ask.locality, hours, !reports.empty(),
                                 verify::allHoursLines(results, ask.locality), anyTaf);
    std::lock_guard lock(mutex_);
    made_ = std::move(made);
    madeFor_ = std::move(ask);
    ++verified_;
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
    // Reading yields to the GTK thread, which weighs about ten times as much
    // with the scheduler, yet still moves on a machine whose every core is
    // busy (as SCHED_IDLE, it stood still there: the charts never came).
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    std::unique_ptr<decode::RecordStream> stream;
    std::string lines, ignored;
    for (;;) {
        Piece piece;
        {
            std::unique_lock lock(mutex_);
            busy_ = false;
            if (!wake_.wait(lock, stop, [this] { return !queue_.empty() || asked_; })) return;
            busy_ = true;
            // The text first: a verification is made of all that is read.
            if (queue_.empty()) {
                lock.unlock();
                verifyAsked();
                continue;
            }
            piece = std::move(queue_.front());
            queue_.pop_front();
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
