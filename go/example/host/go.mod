module host

go 1.19

require quillfen v0.0.0

// The module is not fetched: it is the go folder of a Quillfen checkout.
replace quillfen => ../..
