#include <gtest/gtest.h>

#include "engine/MeasurementRecord.h"

TEST (MeasurementRecord, DefaultRecordGivesTheSentinelValues)
{
    const ResultValues expected { 0, 0, 0, 0, -100, -100, -100, -100, -1, -1, 0, 0, 0, 0, 0, 0, 0, -1 };
    EXPECT_EQ (toValues (MeasurementRecord {}), expected);
}
