// Resource identifiers shared by resources.rc and the code that loads them.
#pragma once

#define IDI_PELORIN 101
