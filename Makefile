# The two commands a fresh machine needs; both install what is missing first.
.PHONY: test demo build

test:
	bash scripts/test.sh

build:
	bash scripts/install-deps.sh
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build -j$$(nproc)

demo: build
	@echo "The demo render arrives with the command-line host; 'make test' runs the tests."
