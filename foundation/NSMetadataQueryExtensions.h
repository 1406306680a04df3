#pragma once

// How many operations the cloud document list's metadata query may run at once.
inline int supportedConcurrentOperationCount() { return 1; }
