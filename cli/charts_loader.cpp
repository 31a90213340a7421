// The program's side of the charts: the image files opened before the run,
// and the drawing module loaded (dlopen) only by a run that asks for an
// image. The module is looked for next to the program (a build tree), then
// where the package installs it, relative to the program (SOLMARA_CHARTS_DIR
// from the binaries' folder), so an unpacked or relocated tree finds its own.
#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/charts.h"
#include "cli/charts_module.h"
#include "query/errors.h"
#include "query/version.h"

namespace solmara::cli {

namespace {

// "Os gráficos não podem ser desenhados: <why>."
RunError cannotDraw(const std::string& why) {
    return RunError("Os gráficos não podem ser desenhados: " + why + ".");
}

const ChartsModule& loadModule() {
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) throw cannotDraw("o programa não encontra a própria pasta");
    const std::filesystem::path folder = program.parent_path();
    std::vector<std::filesystem::path> places{folder / SOLMARA_CHARTS_MODULE,
                                              folder / SOLMARA_CHARTS_DIR / SOLMARA_CHARTS_MODULE};
    std::string tried;
    for (const std::filesystem::path& place : places) {
        if (!std::filesystem::exists(place, ec)) {
            tried += (tried.empty() ? "" : ", ") + place.lexically_normal().string();
            continue;
        }
        // Never closed: the program ends with it.
        void* handle = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) throw cannotDraw(::dlerror());
        using Entry = const ChartsModule* (*)();
        const auto entry = reinterpret_cast<Entry>(::dlsym(handle, kChartsModuleEntry));
        const ChartsModule* module = entry ? entry() : nullptr;
        if (!module) throw cannotDraw(place.string() + " não é o módulo de gráficos");
        if (std::string_view(module->version) != kVersion)
            throw cannotDraw(place.string() + " é da versão " + module->version + ", não da " +
                             kVersion);
        return *module;
    }
    throw cannotDraw("módulo não encontrado (" + tried + ")");
}

// Loaded once, at the first run that draws.
const ChartsModule& module() {
    static const ChartsModule& loaded = loadModule();
    return loaded;
}

}  // namespace

ChartFiles openCharts(const Options& o) {
    ChartFiles files;
    // Loaded before anything is fetched, as the files are opened: a
    // program that cannot draw costs no run.
    if (o.seriesChart || o.climatologyChart || o.roseChart || o.verificationChart) module();
    if (o.seriesChart) files.series.emplace(*o.seriesChart);
    if (o.climatologyChart) files.climatology.emplace(*o.climatologyChart);
    if (o.roseChart) files.rose.emplace(*o.roseChart);
    if (o.verificationChart) files.verification.emplace(*o.verificationChart);
    return files;
}

std::optional<std::string> writeCharts(const Options& o, const chart::Collector& reports,
                                       ChartFiles& files) {
    return module().writeCharts(o, reports, files);
}

void writeVerificationChart(const Options& o, const std::vector<verify::HourResult>& results,
                            const std::string& locality, bool hasReports, ChartFiles& files) {
    if (!files.verification) return;
    module().writeVerificationChart(o, results, locality, hasReports, files);
}

}  // namespace solmara::cli
