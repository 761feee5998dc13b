// intake
#pragma once
