// The bounds of every rule that judges runs: which runs count, when a floor
// stands, what a figure's interval spans, when a change is one, and when to
// warn. One value, carried by the runs it judges (RoutineSamples) and by
// what the rules make of them (JudgedRuns, CoreEvidence, the report's
// Settings), given to the rules that judge what is no run of this
// invocation's (a history, the processors' readings, a comparison), and
// written into the --json document beside the figures it gave. The
// defaults are the measured ones; each says what supports it.
#pragma once

#include <cstddef>

struct Thresholds {
    // Which runs count.

    // A run's two calibrations may differ by this fraction of their mean and
    // still count as one clock. Repeated chains agree to about 0.05%; a change
    // of the core clock is a step of 100 MHz or more, 2.5% or more at 4 GHz and
    // below, and an interrupt of a microsecond inside a chain moves it by more
    // than 1% too. 1% sits well clear of both.
    double clockStabilityBound = 0.01;

    // A run whose probe is more than this fraction above the quiet figure
    // ran beside other work, as the probe sees it. Quiet probes spread by
    // 0.5% from their 10th to their 90th percentile; a busy sibling slows
    // them by 25% and more.
    double sharedCoreBound = 0.02;

    // A run more than this fraction above its kernel's floor was slowed by
    // other work. Runs just above the floor's band are a quiet core's too:
    // on a quiet Zen 5 guest (a reference probe beside it read quiet before
    // and after) half the long kernel's runs lay 1% to 1.8% above its floor,
    // where its sub-clusters fall, and none of that is other work; a busy
    // sibling put most of its runs 5% to 30% above.
    double slowedMargin = 0.03;

    // The invocation's verdict is "shared" when more than this share of the
    // kernels' clock-stable runs were slowed (slowedMargin). A quiet core
    // has such runs too, interrupts and the host's own work: up to 7.3% of
    // each kernel's runs in 14 quiet invocations of that guest, and 9.7%
    // to 12.5% in two quiet --methods invocations while the machine's other
    // processors built code; invocations beside a busy neighbour had 28% to
    // 95%.
    double sharedShareBound = 0.20;

    // A record is in doubt when this many invocations in a row, over more
    // than this many days, put a kernel's floor further above it than its
    // band, within its band of each other, while their probe's legs read
    // at their own record: a quiet core by the probe, running the kernel
    // slower than its record says a quiet core does. The busy spells of
    // the Zen 5 and Xeon guests lasted seconds to minutes and pushed the
    // probe's legs 5.6% to 38% above their record; their kernels' floors
    // spread over 1% to 1.5% from one invocation to the next.
    int doubtfulInvocations = 5;
    double doubtfulDays = 1;

    // A probe leg whose runs form no floor is read at this percentile.
    double probeFallbackPercentile = 0.10;

    // A probe leg whose floor lies further than this above its record read
    // other work on its unit for the whole invocation: the verdict is then
    // "busy throughout". Quiet invocations of a Zen 5 guest put the ADD
    // leg's floor within 3.4% of each other, and busy ones 5.6% (IMUL) to
    // 38% (ADD) above.
    double probeRecordBound = 0.05;

    // The floor holds at least this share of the clock-stable runs, and at
    // least floorLeastRuns of them. Measured on two hosts (an AMD Zen 5 and
    // an Intel Xeon guest, each with a neighbour on the core): a quiet core
    // put 4% to 87% of an invocation's short runs within 0.2% of its
    // figure, a busy one as little as 0.1%. Lowest windows holding 5% gave
    // no figure more than 0.2% off in 32 invocations; 0.5% gave three.
    double floorShare = 0.05;
    std::size_t floorLeastRuns = 6;

    // How widely a quiet core's runs of a routine spread, as a fraction of
    // its figure: the band the floor is. The short kernel's quiet runs
    // spread 0.03% to 0.08% (scaled MAD) on an AMD Zen 5 and an Intel Xeon
    // guest, all within 0.2% of their median, and slowed states began 0.3%
    // above its floor. The long one's fall into sub-clusters up to 0.5%
    // apart (alignment and the divider's operand-dependent timing, not
    // other work), and slowed states began 1.5% above its floor. Methods'
    // rows and the probe's legs spread up to about as much as the long
    // kernel, and get the other band. Each routine's samples say which is
    // theirs (RoutineSamples::band).
    double shortBand = 0.004;
    double longBand = 0.01;
    double otherBand = 0.01;
    // The runs of a row whose time the divider's operand-dependent timing
    // sets (div, int128) spread wider within an invocation, and its floor is
    // found in a band this wide: on a quiet Zen 5 guest the largest moduli's
    // runs rose over 1.5% from their lowest tenth to their median, and their
    // lowest 1% band fell 1.1% apart in two invocations. Its invocations'
    // figures still agree within otherBand, and its record judges them so.
    double dividerBand = 0.02;

    // A quiet core leaves few runs below its lowest dense band: those that
    // read their clock wrong, scattered. Below the lowest window holding
    // floorShare, the quiet invocations of the Zen 5 and Xeon guests left
    // 0% to 0.22% of their clock-stable runs; floors on a slowed ramp left
    // 7% to 9% (the rest of the ramps fail quietOnset).
    double quietShareBelow = 0.01;

    // A quiet band starts at once: the chain cannot run faster, and a quiet
    // core runs it at that pace again and again. So the narrowest span that
    // holds floorShare of the runs, within the lowest window, is a small
    // part of the band: 0.01 to 0.31 of it on those guests' quiet floors,
    // 0.54 to 1.0 on slowed ramps (the lowest 5% of runs spread as wide as
    // the band allows). A wider start stands only where the runs thin out
    // above the window, as over a small quiet band on a plateau of slowed
    // runs.
    double quietOnset = 0.4;

    // What a figure is.

    // A routine whose lowest runs reach its record but form no floor of
    // their own (a core busy but for moments) stands on the record when at
    // least this many clock-stable runs lie at it (within half a band of
    // its spread), more than twice as many as lie below it: runs that read
    // their clock wrong scatter below as above. The busy-neighbour
    // documents of a Zen 5 guest put 9 to 250 runs of the short kernel at
    // its record in invocations busy throughout, and at most 14 runs of
    // either kernel below it.
    std::size_t recordLeastRuns = 20;

    // The runs of a quiet band fall into sub-clusters (the long kernel's
    // 0.15% to 0.2% apart on a Zen 5 guest, its states 0.4% apart on a Xeon
    // guest) whose weights change from one invocation to the next, and so
    // does the median between them, by far more than its interval within
    // one invocation says. A figure's interval therefore spans the middle
    // of its runs too: from this percentile to its complement. Measured:
    // the 10th to the 90th held the quiet figure of every quiet invocation
    // of both.
    double figureSpread = 0.10;

    // When a change is one: larger than the noise threshold (changes within
    // ±1% are noise) and unlikely to be chance at this significance, the
    // ratio's interval drawn from this many bootstrap resamples.
    double noiseThreshold = 0.01;
    double significance = 0.05;
    int bootstrapResamples = 10'000;

    // When to warn.

    // The clock's range leaves out this share of runs at each end: a chain
    // can be interrupted evenly before and after a run, and one such run in
    // thousands should not count as a wandering clock.
    double clockRangeTail = 0.05;

    // Warn when the clock factor's range over the runs exceeds this share
    // of its median, when more than this share of runs was clock-unstable,
    // and when a figure's scaled MAD exceeds this share of its median.
    double clockWanderBound = 0.02;
    double unstableShareBound = 0.10;
    double relativeMadBound = 0.05;

    // Warn when the system saw the core's SMT siblings busy, or time
    // stolen, or tasks waiting for a processor, beyond these shares of the
    // time; or the thread preempted in more than this share of its runs,
    // and at least preemptedLeast times (fewer say nothing in a short
    // invocation).
    double siblingBusyBound = 0.10;
    double stealBound = 0.02;
    double pressureBound = 0.10;
    double preemptedShareBound = 0.10;
    int preemptedLeast = 3;
};
