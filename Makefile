# The two commands a fresh machine needs; both install what is missing first.
.PHONY: test demo build bench

test:
	bash scripts/test.sh

build:
	bash scripts/install-deps.sh
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build -j$$(nproc)

# Every plug-in at its defaults: out/sheet.png and out/index.html. Builds
# only the plug-ins and xolfx, with one line per stage.
demo:
	@bash scripts/demo.sh

# The benchmark of every plug-in beside its peers: bench/RESULTS.md.
bench:
	bash scripts/bench.sh
