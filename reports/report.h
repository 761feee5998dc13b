// report
#pragma once
