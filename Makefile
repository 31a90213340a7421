# The two commands of the README: `make demo` and `make test`.
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: all deps configure build test demo deb sanitize fuzz bench clean

all: build

deps:
	@./tools/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The tests talk to servers on 127.0.0.1 only; a proxy of the user's
# environment, which the program itself honours, must not come between.
NO_PROXY_ENV = env -u http_proxy -u HTTP_PROXY -u https_proxy -u HTTPS_PROXY \
    -u all_proxy -u ALL_PROXY -u no_proxy -u NO_PROXY

# Window tests need a display: the whole suite runs under a private Xvfb.
test: build
	cd $(BUILD) && $(NO_PROXY_ENV) xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure -j $(JOBS)

# The whole suite again, built with AddressSanitizer and UBSan; any report
# fails the run. The AT-SPI tests of the real binary (smoke, desktop) are left
# out here: their D-Bus round trips time out under ASan on a busy machine, and
# the window code they drive runs under ASan in the in-process window tests.
# So is the results box taller than GTK can paint: laying out its 650,000 lines
# makes millions of allocations in GTK, each unwound in full here
# (fast_unwind_on_malloc=0), which took over 400 s; the other window tests run
# the same box code under ASan. The package's lintian check is left out too:
# this build is not the release, and lacks the hardening lintian asks for.
SAN_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
sanitize: deps
	@cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="$(SAN_FLAGS)" \
	    -DCMAKE_EXE_LINKER_FLAGS="$(SAN_FLAGS)" -DCMAKE_MODULE_LINKER_FLAGS="$(SAN_FLAGS)" \
	    -DSOLMARA_HARDENING=OFF >/dev/null
	@cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0 \
	    LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	    $(NO_PROXY_ENV) xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure -j $(JOBS) \
	    -E '^ui_(smoke|desktop)$$|ResultsTallerThanTheBoxCanPaint|^deb_lintian$$'

# Each libFuzzer target for FUZZ_SECONDS (60 by default), starting from the
# committed seeds; what it learns stays in $(BUILD)-fuzz, not in the repo.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = normalise compose windows options decode synop sigmet
FUZZ_FLAGS = -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all
fuzz: deps
	@CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSOLMARA_FUZZ=ON \
	    -DCMAKE_CXX_FLAGS="$(FUZZ_FLAGS)" -DSOLMARA_HARDENING=OFF >/dev/null
	@cmake --build $(BUILD)-fuzz -j $(JOBS) $(addprefix --target fuzz_,$(FUZZ_TARGETS))
	@for t in $(FUZZ_TARGETS); do \
	    mkdir -p $(BUILD)-fuzz/corpus/$$t && cp -n tests/fuzz/corpus/$$t/* $(BUILD)-fuzz/corpus/$$t/; \
	    log=$(BUILD)-fuzz/fuzz_$$t.log; \
	    if ! $(BUILD)-fuzz/tests/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	        -artifact_prefix=$(BUILD)-fuzz/ $(BUILD)-fuzz/corpus/$$t >$$log 2>&1; then \
	        tail -n 40 $$log; echo "fuzz_$$t: FAILED (log: $$log)"; exit 1; \
	    fi; \
	    echo "fuzz_$$t: $$(grep -o 'number_of_executed_units: [0-9]*' $$log) in $(FUZZ_SECONDS) s, no failure"; \
	done

demo: build
	@./tools/demo

# The benchmarks: their own packages first (Google Benchmark, hyperfine,
# nginx, Geo::METAR, …; `make test` does without them), then the Google
# Benchmarks of the normaliser and of the charts, then each script named in
# BENCH against this build, e.g. `make bench BENCH="compare decode taf"`
# (bench/<name>; each says at its head what it measures and how long; the
# README's Performance gives the figures). bench/ab-archive compares two
# builds and is run by hand: bench/ab-archive BEFORE_BUILD AFTER_BUILD.
BENCH ?=
bench:
	@./tools/install-deps --bench
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	$(BUILD)/bench/normalise_bench
	$(BUILD)/bench/chart_bench
	@for b in $(BENCH); do echo "== bench/$$b"; ./bench/$$b $(BUILD) || exit 1; done

# The Debian package, $(BUILD)/consulta-solmara_<version>_<arch>.deb, for
# `apt install ./…`; its dependencies computed by dpkg-shlibdeps, its
# binaries built with Debian's hardening flags (SOLMARA_HARDENING, on for the
# release build types) and checked by lintian in `make test` (deb_lintian).
deb: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
