# The memory limits of every run of the fuzz target (run.sh, replay.sh),
# sourced. An allocation of 32 MiB or more fails at once: the decoder's
# setup of a link is held to about 32 MB in all, and the largest single
# allocation a real input makes is far below that. An RSS over 1024 MB
# fails too (libFuzzer looks once a second): a fuzzing process holding the
# committed corpus and ASan's quarantine, with four decoders set up at the
# peak of a run, stays well under it. fuzz/README.md gives the figures.
# The time-out per run is the target's own (run_budget.h); -timeout stays
# for a run that blocks.
fuzz_limits=(-rss_limit_mb=1024 -malloc_limit_mb=32)
