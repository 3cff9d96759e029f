#include "service/receipt_runner.h"
#include <gtest/gtest.h>
