// The process's peak resident memory, for the benchmarks' reports: apart, since
// the Windows call's header does not mix with the program's own.
#pragma once

// In KiB.
long PeakRssKib();
