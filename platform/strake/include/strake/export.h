#pragma once
// Symbol visibility. Everything is hidden by default; what the SDK offers to modules, programs and
// tests is marked STRAKE_API. Plug-in modules mark their entry points with QV_MODULE_EXPORT.

#define STRAKE_API __attribute__((visibility("default")))
#define QV_MODULE_EXPORT __attribute__((visibility("default")))
