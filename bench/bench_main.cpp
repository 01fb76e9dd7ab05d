// Runs Google Benchmark inside a headless QApplication; fails when a row
// went over its speed bound or ended in an error (a row that could not
// measure what it meant to, e.g. a page that never completed, says nothing
// about speed and must not pass).
#include "bench/bound.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The reporter the command line asks for, which also notes every run that
// ended in an error.
template <class Base> class ErrorNoting : public Base
{
public:
    using Base::Base;
    void ReportRuns(const std::vector<benchmark::BenchmarkReporter::Run> &runs) override
    {
        for (const auto &run : runs)
            if (run.error_occurred)
                m_errors.push_back(run.benchmark_name() + ": " + run.error_message);
        Base::ReportRuns(runs);
    }
    const std::vector<std::string> &errors() const { return m_errors; }

private:
    std::vector<std::string> m_errors;
};

bool asked(int argc, char **argv, const char *option)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], option) == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Read before Initialize takes the library's options out of argv.
    const bool json = asked(argc, argv, "--benchmark_format=json");
    if (asked(argc, argv, "--benchmark_format=csv")) {
        std::fprintf(stderr, "only the console and JSON formats are supported\n");
        return 1;
    }
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::vector<std::string> errors;
    if (json) {
        ErrorNoting<benchmark::JSONReporter> reporter;
        ::benchmark::RunSpecifiedBenchmarks(&reporter);
        errors = reporter.errors();
    } else {
        ErrorNoting<benchmark::ConsoleReporter> reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                                                                               : benchmark::ConsoleReporter::OO_None);
        ::benchmark::RunSpecifiedBenchmarks(&reporter);
        errors = reporter.errors();
    }
    ::benchmark::Shutdown();
    for (const std::string &error : errors)
        std::fprintf(stderr, "failed: %s\n", error.c_str());
    return BoundExceeded() || !errors.empty() ? 1 : 0;
}
