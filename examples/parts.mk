# Measures the parts of a split file side by side with make, and joins them; a part that fails
# or is interrupted is measured again on the next run, the others are not. Other OPTIONS than
# the last run's measure every part again.
#
#   nQuillet-data split --parts 15 courses.tc parts/courses
#   make -j15 -f examples/parts.mk PARTS=parts/courses OPTIONS='-d 2 -r 0.2'
#
# writes parts/courses.res, the same bytes as one run over courses.tc.
ifndef PARTS
$(error name the parts with PARTS=PREFIX, the PREFIX given to nQuillet-data split)
endif
NQUILLET ?= nQuillet
NQUILLET_DATA ?= nQuillet-data
OPTIONS ?=
RESULTS := $(patsubst %.tc,%.res,$(sort $(wildcard $(PARTS)-[0-9]*.tc)))
# The options of the last run, rewritten only when they change, so that its time says when the
# results were last measured under other options.
STAMP := $(PARTS).options
QUOTED_OPTIONS := '$(subst ','\'',$(OPTIONS))'

$(PARTS).res: $(RESULTS) $(PARTS).parts.json
	$(NQUILLET_DATA) join --parts-file $(PARTS).parts.json $(RESULTS) $@

%.res: %.tc $(STAMP)
	$(NQUILLET) -i $< -o $@ $(OPTIONS)

$(STAMP): FORCE
	@printf '%s\n' $(QUOTED_OPTIONS) | cmp -s - $@ || printf '%s\n' $(QUOTED_OPTIONS) >$@

.PHONY: FORCE
