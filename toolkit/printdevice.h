// The printer text device's arithmetic: positions, the cut of a piece too wide, line ends and page breaks.
#pragma once
