module vormelind.example/host

go 1.19
